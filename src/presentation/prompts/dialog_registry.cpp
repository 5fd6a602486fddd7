/*
 * Keeps the openers of the named dialogs and awaits the answers of their sheets and pages. put
 * stores an opener type-erased under its key, so the class's open finds it only by asking for
 * exactly the same types. Without a navigator, sheetAnswer and pageAnswer give a null QVariant.
 */
#include "presentation/prompts/dialog_registry.h"

#include "presentation/shell/sheet.h"

#include <QCoro/QCoroFuture>
#include <QtGlobal>

namespace norvan {

DialogRegistry& DialogRegistry::instance() {
    static DialogRegistry registry;
    return registry;
}

void DialogRegistry::put(const char* key, std::any opener) {
    const QString name = QString::fromLatin1(key);
    Q_ASSERT_X(!m_openers.contains(name), "DialogRegistry::add", key);
    m_openers.insert(name, std::move(opener));
}

void DialogRegistry::unregistered(const char* key) {
    // A dialog left out of registerScreenDialogs, or registered with other types than its call's.
    qCritical("No dialog registered as %s with the types of its call", key);
}

QCoro::Task<QVariant> sheetAnswer(QPointer<Navigator> navigator, Sheet* sheet) {
    if (!navigator) {
        delete sheet;
        co_return QVariant();
    }
    const QVariant answer = co_await navigator->showSheet(sheet);
    co_return answer;
}

QCoro::Task<QVariant> pageAnswer(QPointer<Navigator> navigator, Sheet* page, QString route) {
    if (!navigator) {
        delete page;
        co_return QVariant();
    }
    const QPointer<Sheet> open(page);
    navigator->push(page, route);
    const QVariant answer = co_await page->result();
    // The page may have been destroyed or covered during the wait, so it is popped only while
    // still on top.
    if (open && navigator && navigator->top() && navigator->top()->widget == open)
        navigator->popPage();
    co_return answer;
}

} // namespace norvan
