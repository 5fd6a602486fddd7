/*
 * Shows the start of the terminal as a stack of two prepared screens, opening and failed, and puts
 * the main screen in front once a store arrives. BootAttempts does the opening: its changed()
 * signal leads to redraw(), which picks the screen by phase, and delivered() leads to deliver(),
 * which takes over store and lock and has the main screen built. From then on the page holds both,
 * until its destructor gives them up in a fixed order.
 */
#include "app/boot_page.h"

#include "presentation/shell/symbol_icons.h"
#include "presentation/window/terminal_window_menu_anchor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace norvan {
namespace {

QLabel* centredText(const QString& text, const QString& id, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(id);
    // Paths and messages are shown literally; with automatic detection, text that looks like
    // markup would be rendered as such.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Centred content, at most 600 wide, that scrolls when the window is too small.
QWidget* scrollingColumn(QWidget* parent, QVBoxLayout** column) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* row = new QHBoxLayout(body);
    auto* content = new QWidget(body);
    content->setMaximumWidth(600);
    // In a window narrower than this the column keeps its 320 and the area scrolls sideways
    // instead of squeezing the text further.
    content->setMinimumWidth(320);
    row->addStretch();
    row->addWidget(content, 1);
    row->addStretch();
    *column = new QVBoxLayout(content);
    (*column)->setSpacing(14);
    (*column)->addStretch();
    scroll->setWidget(body);
    return scroll;
}

} // namespace

BootPage::BootPage(BootAttempts::Opener opener, MainFactory mainScreen, int startDelayMs, QWidget* parent)
    : QWidget(parent), m_attempts(new BootAttempts(std::move(opener), this)),
      m_mainFactory(std::move(mainScreen)), m_stack(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("bootPage"));

    QVBoxLayout* column = nullptr;
    m_opening = scrollingColumn(this, &column);
    m_opening->setObjectName(QStringLiteral("bootOpening"));
    column->addWidget(new TerminalWindowMenuAnchor(40, false, m_opening), 0, Qt::AlignHCenter);
    m_progress = new QProgressBar(m_opening);
    m_progress->setObjectName(QStringLiteral("bootProgress"));
    // An empty range makes Qt show a busy bar without a percentage, which fits until a copy
    // reports its progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(240);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_openingText = centredText({}, QStringLiteral("bootOpeningText"), m_opening);
    column->addWidget(m_openingText);
    m_keepOn =
        centredText(QStringLiteral("No apagues el ordenador."), QStringLiteral("bootKeepOn"), m_opening);
    QFont keepOnFont = m_keepOn->font();
    keepOnFont.setBold(true);
    m_keepOn->setFont(keepOnFont);
    column->addWidget(m_keepOn);
    // Together with the stretch that scrollingColumn() put at the top, this one centres the
    // content vertically.
    column->addStretch();
    m_stack->addWidget(m_opening);

    // From here on `column` points to the layout of the failed screen.
    m_failed = scrollingColumn(this, &column);
    m_failed->setObjectName(QStringLiteral("bootFailed"));
    column->addWidget(new TerminalWindowMenuAnchor(40, false, m_failed), 0, Qt::AlignHCenter);
    auto* icon = new QLabel(m_failed);
    icon->setPixmap(symbolIcon(Symbol::storage, palette().color(QPalette::WindowText)).pixmap(48, 48));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    m_title = centredText({}, QStringLiteral("bootTitle"), m_failed);
    QFont titleFont = m_title->font();
    // Scaled from the inherited font, so the title keeps its proportion: 10 points become 16.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    column->addWidget(m_title);
    m_advice = centredText({}, QStringLiteral("bootAdvice"), m_failed);
    column->addWidget(m_advice);
    column->addWidget(centredText(QStringLiteral("No se ha borrado ningún dato."),
                                  QStringLiteral("bootNothingDeleted"), m_failed));
    m_diagnostic = centredText({}, QStringLiteral("bootDiagnostic"), m_failed);
    // Lets the user select and copy the log path for support.
    m_diagnostic->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_diagnostic);
    m_retry = new QPushButton(QStringLiteral("Reintentar"), m_failed);
    m_retry->setObjectName(QStringLiteral("bootRetry"));
    m_retry->setProperty("filled", true);
    m_retry->setMinimumSize(180, 56);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch();
    m_stack->addWidget(m_failed);

    connect(m_retry, &QPushButton::clicked, m_attempts, &BootAttempts::request);
    connect(m_attempts, &BootAttempts::changed, this, &BootPage::redraw);
    connect(m_attempts, &BootAttempts::delivered, this, &BootPage::deliver);
    // The signals are connected and the widgets built by now, which request() needs, as it emits
    // changed() before it returns. This first call fills the opening screen for the time of a
    // delayed start.
    redraw();
    // The delay is used after a restart, when the previous process may still be closing. The timer
    // is bound to the attempts, so it does not fire if the page goes first.
    if (startDelayMs > 0)
        QTimer::singleShot(startDelayMs, m_attempts, &BootAttempts::request);
    else
        m_attempts->request();
}

// Left to Qt, the main screen would be deleted as a child only after this body, when its store is
// already closed; hence the explicit deletion.
BootPage::~BootPage() {
    // The main screen uses the store: it goes first, then the store, then the lock.
    delete m_main.data();
    // There is no store if the page closes before delivery; an attempt still running then closes
    // what it opens by itself.
    if (m_opened.store)
        m_opened.store->close();
    m_opened.store.reset();
    m_opened.lock.release();
}

void BootPage::redraw() {
    // The delivered phase comes through here too, since changed() is emitted once more just before
    // delivered().
    if (m_attempts->phase() != BootAttempts::Phase::failed) {
        // A new version's first open copies the whole file first: on a year of service a minute,
        // in which an owner who saw no progress might close the window and start it over.
        const std::optional<int> copied = m_attempts->copyPercent();
        m_openingText->setText(
            copied ? QStringLiteral("Guardando una copia comprobada antes de usar esta versión… %1 %")
                         .arg(*copied)
                   : QStringLiteral("Abriendo tu TPV local…"));
        // At 42 percent the range is 0 to 100 with the value 42; without a copy it falls back to 0
        // to 0, the busy bar.
        m_progress->setRange(0, copied ? 100 : 0);
        m_progress->setValue(copied.value_or(0));
        m_keepOn->setVisible(copied.has_value());
        // Once the main screen exists, a redraw must not bring the opening screen back in front of
        // it.
        if (!m_main)
            m_stack->setCurrentWidget(m_opening);
        return;
    }
    // The attempts set the failure before they enter the failed phase, so there is one to read
    // here.
    const TerminalStorageFailure& failure = *m_attempts->failure();
    const BootFailureText text = bootFailureText(failure.kind());
    m_title->setText(text.title);
    // A refusal carries its own explanation, which takes the place of the general advice for that
    // kind of failure.
    m_advice->setText(failure.refusal().value_or(text.advice));
    m_diagnostic->setVisible(failure.logPath().has_value());
    m_diagnostic->setText(QStringLiteral("Diagnóstico para soporte: ") +
                          failure.logPath().value_or(QString()));
    m_stack->setCurrentWidget(m_failed);
}

void BootPage::deliver() {
    // The store and its lock move into the page together, and the attempts keep neither.
    m_opened = m_attempts->take();
    if (!m_opened.store)
        return;
    // The screen gets a reference to the store the page owns, so it must not outlive m_opened.
    // Without a factory, or if it returns null, the opening screen stays in front, yet the signal
    // below is still sent.
    m_main = m_mainFactory ? m_mainFactory(*m_opened.store, this) : nullptr;
    if (m_main) {
        m_stack->addWidget(m_main);
        m_stack->setCurrentWidget(m_main);
    }
    Q_EMIT storeDelivered();
}

} // namespace norvan
