/*
 * Shows a service page's sheets in the navigator that holds the page, and its questions through
 * the prompts. The navigator is looked up afresh by climbing the page's parents. A page outside
 * one gets an invalid answer from a sheet, is not current and cannot ask to close.
 */
#include "presentation/window/navigator_service_host.h"

#include "presentation/prompts.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QVBoxLayout>

namespace norvan {

Navigator* NavigatorServiceHost::navigatorOf(const QWidget* page) {
    for (QWidget* up = page ? page->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* found = qobject_cast<Navigator*>(up))
            return found;
    }
    return nullptr;
}

QCoro::Task<QVariant> NavigatorServiceHost::showSheet(QWidget* page, ServicePanel* panel) {
    const QPointer<Navigator> navigator(navigatorOf(page));
    if (!navigator) {
        // The panel is this method's to dispose of: deleted here, or owned by the sheet once the
        // layout takes it in.
        delete panel;
        co_return QVariant();
    }
    auto* sheet = new Sheet;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(panel);
    sheet->setFocusProxy(panel);
    // Connected before the sheet is shown, so no answer is missed.
    QObject::connect(panel, &ServicePanel::answered, sheet, &Sheet::finish);
    const QVariant answer = co_await navigator->showSheet(sheet);
    co_return answer;
}

QCoro::Task<bool> NavigatorServiceHost::ask(QWidget*, ServiceQuestion question) {
    ConfirmRequest request;
    request.title = std::move(question.title);
    request.text = std::move(question.text);
    request.yesLabel = std::move(question.yesLabel);
    request.noLabel = std::move(question.noLabel);
    request.safeNo = question.safeNo;
    co_return co_await m_prompts.confirm(std::move(request));
}

bool NavigatorServiceHost::isCurrent(const QWidget* page) const {
    const Navigator* navigator = navigatorOf(page);
    const std::optional<Route> top = navigator ? navigator->top() : std::nullopt;
    return top && top->widget == page;
}

void NavigatorServiceHost::leave(QWidget* page) {
    // The request names no page, so only the page on top may send it.
    if (Navigator* navigator = isCurrent(page) ? navigatorOf(page) : nullptr)
        navigator->requestClose();
}

} // namespace norvan
