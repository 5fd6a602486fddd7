/*
 * Builds a simple page over an opened store: theme first, then a bar with the window menu and
 * feedback, then the business name and staff count centred between two stretches. Its texts are
 * read once in the constructor, so later changes in the store do not reach a page already built.
 * The start-up notice waits for the first show event and goes through the enclosing window.
 */
#include "presentation/main/main_placeholder_page.h"

#include "data/settings/tpv_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "presentation/shell/terminal_feedback.h"
#include "presentation/shell/terminal_window.h"
#include "presentation/shell/terminal_window_menu_anchor.h"
#include "presentation/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace norvan {

QString MainPlaceholderPage::employeeCountText(qsizetype count) {
    // Zero and one have their own wording; from 2 on the number goes into the plural, so 3 gives
    // "3 empleados".
    if (count == 0)
        return QStringLiteral("Sin empleados");
    if (count == 1)
        return QStringLiteral("1 empleado");
    return QStringLiteral("%1 empleados").arg(count);
}

MainPlaceholderPage::MainPlaceholderPage(PosStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("mainPlaceholder"));
    // The options must be loaded before the theme is read from them.
    TpvOperations options(store);
    options.loadTpvConfig();
    applyTheme(themeModeFrom(options.tpvText(QStringLiteral("tema"))));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new TerminalWindowMenuAnchor(36, true, this));
    bar->addStretch();
    // The window is looked up from the parent and may be null; the feedback then gets no prompts
    // and no notices are connected.
    TerminalWindow* window = TerminalWindow::of(parent);
    auto* feedback = new TerminalFeedback(window ? &window->prompts() : nullptr, this);
    if (window)
        connect(&window->notices(), &Notices::appBarNotice, feedback, [feedback](const Notice& notice) {
            feedback->state().setNotice(notice.text, notice.durationMs);
        });
    bar->addWidget(feedback);
    layout->addLayout(bar);
    layout->addStretch();

    // A name made only of spaces counts as empty and gets the fallback. Plain text format below
    // keeps markup characters in a stored name visible as typed.
    QString business = store.setting(QStringLiteral("businessName")).trimmed();
    auto* name = new QLabel(business.isEmpty() ? QStringLiteral("Norvan Vantela") : business, this);
    name->setObjectName(QStringLiteral("mainBusinessName"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    QFont big = name->font();
    // Relative to the label's own font: 10 points become 22.
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);
    auto* staff = new QLabel(employeeCountText(StaffOperations(store).employees().size()), this);
    staff->setObjectName(QStringLiteral("mainEmployees"));
    staff->setAlignment(Qt::AlignCenter);
    layout->addWidget(staff);
    layout->addStretch();
}

void MainPlaceholderPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget is shown again after being hidden, so the flag is set before the timer is queued
    // and one page asks only once.
    if (m_noticeShown)
        return;
    m_noticeShown = true;
    // Once, after the first frame; then the store forgets it.
    QTimer::singleShot(0, this, [this] {
        const auto notice = m_store.startupNotice();
        if (!notice)
            return;
        m_store.setStartupNotice(std::nullopt);
        // The second argument depends on the wording: it is true only when the text contains this
        // exact lower-case phrase, so rewording a notice can change it.
        if (TerminalWindow* window = TerminalWindow::of(this))
            window->notices().show(*notice, notice->contains(QStringLiteral("no se pudo")));
    });
}

} // namespace norvan
