#include "presentation/window/terminal_window.h"

#include "presentation/prompts/terminal_keyboard.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/painted_controls.h"
#include "presentation/shell/theme.h"
#include "presentation/shell/window_menu_sheet.h"
#include "presentation/window/terminal_window_menu.h"
#include "shared/service_ui/service_message_alert.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace norvan {
namespace {

constexpr int trainingBandHeight = 32;

// Over the whole window while a confirmed close is carried out; takes every tap.
class ClosingCover : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), themeColor(Role::cover)); }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

QWidget* passThroughLayer(const QString& id, QWidget* parent) {
    auto* layer = new QWidget(parent);
    layer->setObjectName(id);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    return layer;
}

} // namespace

TerminalWindow::TerminalWindow(WindowHost& host, QWidget* parent)
    : QWidget(parent), m_layers(new QWidget(this)), m_trainingBand(new QLabel(m_layers)),
      m_navigator(new Navigator(m_layers)),
      m_noteAlert(passThroughLayer(QStringLiteral("noteAlertLayer"), m_layers)),
      m_fixedButtons(new QWidget(m_layers)), m_calculator(new QWidget(m_layers)),
      m_keyboard(new QWidget(this)), m_snack(new QLabel(this)), m_snackTimer(new QTimer(this)),
      m_snackFollow(new QTimer(this)), m_cover(new ClosingCover(this)), m_coverTitle(new QLabel(m_cover)),
      m_coverText(new QLabel(m_cover)), m_sheetPrompts(std::make_unique<SheetPrompts>(m_navigator)),
      m_prompts(m_sheetPrompts.get()) {
    setObjectName(QStringLiteral("terminalWindow"));
    m_navigator->setObjectName(QStringLiteral("navigator"));
    // Not transparent: the bar masks it to its buttons and bubble, and touches elsewhere go below.
    m_fixedButtons->setObjectName(QStringLiteral("fixedButtonsLayer"));
    m_calculator->setObjectName(QStringLiteral("calculatorLayer"));
    m_keyboard->setObjectName(QStringLiteral("keyboardLayer"));
    m_noteAlert->hide();
    m_calculator->hide();
    m_keyboard->hide();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_layers, 1);

    m_trainingBand->setObjectName(QStringLiteral("trainingBand"));
    m_trainingBand->setAlignment(Qt::AlignCenter);
    m_trainingBand->setAutoFillBackground(true);
    m_trainingBand->setStyleSheet(themed(
        QStringLiteral("background: {caution}; color: {onFilled}; font-weight: 900; padding: 0 12px;")));
    m_trainingBand->setText(
        QStringLiteral("FORMACIÓN · nada de lo que hagas aquí es real · la base del día no se toca"));
    m_trainingBand->hide();

    m_snack->setObjectName(QStringLiteral("snackBar"));
    m_snack->setTextFormat(Qt::PlainText);
    m_snack->setWordWrap(true);
    m_snack->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // Margins rather than a style sheet's padding: what the placement measures is the label's own
    // height for a width, which counts them.
    m_snack->setContentsMargins(18, 14, 18, 14);
    m_snack->hide();
    m_snackTimer->setSingleShot(true);
    connect(m_snackTimer, &QTimer::timeout, this, &TerminalWindow::snackTimedOut);
    connect(&m_notices, &Notices::snackBarNotice, this, &TerminalWindow::showSnack);
    // Once per turn of the event loop, whatever moved beneath the snack bar meanwhile.
    m_snackFollow->setSingleShot(true);
    m_snackFollow->setInterval(0);
    connect(m_snackFollow, &QTimer::timeout, this, &TerminalWindow::followScreen);
    connect(m_navigator, &Navigator::stackChanged, m_snackFollow, qOverload<>(&QTimer::start));

    auto* coverLayout = new QVBoxLayout(m_cover);
    coverLayout->addStretch();
    auto* hourglass = new QLabel(QStringLiteral("⌛"), m_cover);
    QFont big = hourglass->font();
    big.setPointSize(36);
    hourglass->setFont(big);
    hourglass->setAlignment(Qt::AlignCenter);
    coverLayout->addWidget(hourglass);
    m_coverTitle->setObjectName(QStringLiteral("closingTitle"));
    m_coverTitle->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_coverTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    m_coverTitle->setFont(titleFont);
    m_coverTitle->setStyleSheet(themed(QStringLiteral("color: {lightInk};")));
    coverLayout->addWidget(m_coverTitle);
    m_coverText->setObjectName(QStringLiteral("closingText"));
    m_coverText->setWordWrap(true);
    m_coverText->setAlignment(Qt::AlignCenter);
    m_coverText->setMaximumWidth(460);
    m_coverText->setStyleSheet(themed(QStringLiteral("color: {lightInk};")));
    coverLayout->addWidget(m_coverText, 0, Qt::AlignHCenter);
    coverLayout->addStretch();
    m_cover->hide();

    m_keyboardLayer = new TerminalKeyboard(this, *m_navigator, m_keyboard);
    m_guard = new WindowGuard(host, *this, *m_prompts, m_hooks, this);
    m_menu = new TerminalWindowMenu(*this, *m_guard);
    connect(m_guard, &WindowGuard::changed, this, &TerminalWindow::followGuard);
    connect(qApp, &QGuiApplication::applicationStateChanged, m_guard, &WindowGuard::lifecycleChanged);
    qApp->installEventFilter(this);
    layoutLayers();
}

TerminalWindow::~TerminalWindow() {
    qApp->removeEventFilter(this);
    // Pages and sheets may still await prompts: they go while the prompts exist.
    delete m_layers;
}

TerminalWindow* TerminalWindow::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* window = qobject_cast<TerminalWindow*>(const_cast<QWidget*>(w)))
            return window;
    }
    return nullptr;
}

void TerminalWindow::start() {
    m_guard->connectHost().then([] {}, [](const std::exception&) {});
}

void TerminalWindow::hostCall(const QString& method, const QVariant& arguments) {
    m_guard->hostCall(method, arguments);
}

void TerminalWindow::setTraining(bool on) {
    m_trainingBand->setVisible(on);
    layoutLayers();
}

void TerminalWindow::setNoteAlert(ServiceMessageAlert* banner) {
    // The old banner may be the sender of the tap that replaced it.
    if (m_noteBanner) {
        m_noteBanner->hide();
        m_noteBanner->deleteLater();
    }
    m_noteBanner = banner;
    m_noteAlert->setAttribute(Qt::WA_TransparentForMouseEvents, banner == nullptr);
    m_noteAlert->setVisible(banner != nullptr);
    if (!banner)
        return;
    banner->setParent(m_noteAlert);
    layoutLayers();
    banner->show();
}

bool TerminalWindow::training() const {
    return !m_trainingBand->isHidden();
}

void TerminalWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void TerminalWindow::layoutLayers() {
    const QRect all = m_layers->rect();
    const int band = training() ? trainingBandHeight : 0;
    m_trainingBand->setGeometry(0, 0, all.width(), band);
    m_trainingBand->setText(m_trainingBand->fontMetrics().elidedText(
        QStringLiteral("FORMACIÓN · nada de lo que hagas aquí es real · la base del día no se toca"),
        Qt::ElideRight, std::max(0, all.width() - 24)));
    m_navigator->setGeometry(0, band, all.width(), all.height() - band);
    const int alertWidth = std::min(900, std::max(0, all.width() - 32));
    // As tall as its content, at most the window less 88 and never under 120.
    const int alertHeight = std::max(
        120, std::min(m_noteBanner ? m_noteBanner->naturalHeight(alertWidth) : 120, all.height() - 88));
    m_noteAlert->setGeometry((all.width() - alertWidth) / 2, band ? 96 : 64, alertWidth, alertHeight);
    if (m_noteBanner)
        m_noteBanner->setGeometry(m_noteAlert->rect());
    m_fixedButtons->setGeometry(all);
    m_calculator->setGeometry(all);
    m_trainingBand->raise();
    m_noteAlert->raise();
    m_fixedButtons->raise();
    m_calculator->raise();
    const int snackWidth = std::min(640, std::max(0, width() - 32));
    placeSnack(m_snack, snackWidth);
    if (m_actionSnack)
        placeSnack(m_actionSnack, snackWidth);
    m_keyboard->move(8, height() - 8 - m_keyboard->height());
    m_keyboard->raise();
    m_cover->setGeometry(rect());
    m_cover->raise();
}

std::optional<int> snackBottom(const QList<QRect>& controls, QRect snack, int highest) {
    for (int bottom = snack.bottom() + 1; bottom - snack.height() >= highest;) {
        const QRect clear =
            QRect(snack.left(), bottom - snack.height(), snack.width(), snack.height()).adjusted(0, -8, 0, 8);
        int clash = bottom;
        for (const QRect& control : controls)
            if (control.intersects(clear))
                clash = std::min(clash, control.top() - 8);
        if (clash == bottom)
            return bottom;
        bottom = std::min(clash, bottom - 1);
    }
    return std::nullopt;
}

namespace {

// What a finger may need next under `root`: its controls, the rows of its lists and the tiles a
// canvas paints, as far as they show in their scrolls, in window coordinates.
QList<QRect> controlsOf(const QWidget* root, const QWidget* window) {
    QList<QRect> controls;
    const auto add = [&controls, window](const QWidget* widget, QRect area) {
        area &= widget->visibleRegion().boundingRect();
        if (!area.isEmpty())
            controls.append(area.translated(widget->mapTo(window, QPoint(0, 0))));
    };
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        if (const auto* list = qobject_cast<const QAbstractItemView*>(widget)) {
            const QAbstractItemModel* model = list->model();
            for (int row = 0; model && row < model->rowCount(list->rootIndex()); ++row)
                add(list->viewport(), list->visualRect(model->index(row, 0, list->rootIndex())));
        } else if (const auto* painted = dynamic_cast<const PaintedControls*>(widget)) {
            for (const QRect& tile : painted->paintedControls())
                add(widget, tile);
        } else if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
                   qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) {
            add(widget, widget->rect());
        } else if (const auto* card = dynamic_cast<const TapFrame*>(widget); card && card->onTap) {
            // A card that answers a tap (the account's allergy line) is a control as a whole.
            add(widget, widget->rect());
        } else if (keepsNoticesOff(widget)) {
            add(widget, widget->rect());
        } else if (const auto* caption = qobject_cast<const QLabel*>(widget); caption && caption->buddy()) {
            // A caption names its control: covered, the control reads as unnamed.
            add(widget, widget->rect());
        }
    }
    return controls;
}

} // namespace

QWidget* TerminalWindow::snackGround() const {
    if (Sheet* sheet = m_navigator->topSheet())
        return sheet;
    const std::optional<Route> top = m_navigator->top();
    return top ? top->widget.data() : m_navigator->home();
}

bool TerminalWindow::placeSnack(QWidget* snack, int snackWidth) {
    // As tall as its text at the width it gets. A label measures its height for a width no narrower
    // than its minimum: the fixed size of its last place goes first, or a line was cut at 480.
    snack->setMinimumSize(0, 0);
    snack->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    snack->ensurePolished();
    const auto heightAt = [snack](int wide) {
        return snack->hasHeightForWidth() ? snack->heightForWidth(wide) : snack->sizeHint().height();
    };
    QRect place(QPoint((width() - snackWidth) / 2, height() - 24 - heightAt(snackWidth)),
                QSize(snackWidth, heightAt(snackWidth)));
    bool clear = true;
    if (snack->isVisible()) {
        // Centred as low as it covers nothing of the top sheet or page; else narrower at a side, over
        // what is not to be tapped (a ticket's empty rows, text); else where it always went.
        Sheet* sheet = m_navigator->topSheet();
        QList<QRect> controls = controlsOf(sheet ? static_cast<QWidget*>(sheet) : m_navigator, this);
        // A notice that came before the sheet is none of the sheet's: it keeps off the whole card.
        if (sheet && snack == m_snack && m_snackGround != sheet)
            controls.append(QRect(sheet->mapTo(this, QPoint(0, 0)), sheet->size()));
        const int highest = (training() ? trainingBandHeight : 0) + Navigator::sheetTop;
        std::optional<QRect> best;
        for (const int wide : {snackWidth, std::min(snackWidth, 480), std::min(snackWidth, 360)}) {
            const int high = heightAt(wide);
            for (const int left : {(width() - wide) / 2, 16, width() - 16 - wide}) {
                const QRect lowest(QPoint(left, height() - 24 - high), QSize(wide, high));
                const std::optional<int> bottom = snackBottom(controls, lowest, highest);
                if (bottom && (!best || *bottom > best->bottom() + 1))
                    best = QRect(QPoint(left, *bottom - high), lowest.size());
            }
            if (best)
                break;
        }
        if (best)
            place = *best;
        clear = best.has_value();
    }
    snack->setFixedSize(place.size());
    snack->move(place.topLeft());
    snack->raise();
    return clear;
}

void TerminalWindow::followScreen() {
    const int snackWidth = std::min(640, std::max(0, width() - 32));
    const bool actionShown = m_actionSnack && m_actionSnack->isVisible();
    if (actionShown)
        placeSnack(m_actionSnack, snackWidth);
    if (m_snack->isVisible()) {
        // Over what it was shown on, a notice finds its place again; over a sheet or page opened
        // since, it goes when that has no room for it. One that stays waits under any sheet or page
        // opened since (a place clear of its controls may still lie over its title or its total),
        // and over the home page it keeps its place, low over the controls if it must.
        if (m_shownStays) {
            if (snackGround() == m_snackGround || !overHome()) {
                placeSnack(m_snack, snackWidth);
                return;
            }
        } else if (placeSnack(m_snack, snackWidth) || snackGround() == m_snackGround) {
            return;
        }
        m_snackTimer->stop();
        m_snack->hide();
        m_shownStays = false;
        return;
    }
    // Hidden, the last notice that stays waits to show again.
    if (m_staying.isEmpty() || actionShown)
        return;
    // Back when what lay over it has gone.
    if (overHome() && snackGround() != m_stayingGround)
        return;
    render(m_staying.last(), m_stayingGround);
}

bool TerminalWindow::overHome() const {
    return m_navigator->topSheet() || m_navigator->aboveHome();
}

void TerminalWindow::showSnack(const Notice& notice) {
    if (noticeStays(notice)) {
        m_staying.append(notice);
        m_stayingGround = snackGround();
    }
    render(notice, snackGround());
}

void TerminalWindow::render(const Notice& notice, QWidget* ground) {
    m_snack->setStyleSheet(
        notice.failed
            ? themed(QStringLiteral("background: {danger}; color: {onFilled}; border-radius: 8px;"))
            : themed(QStringLiteral("background: {snackBar}; color: {onFilled}; border-radius: 8px;")));
    // A notice that stays carries its close mark; a tap anywhere on the snack bar dismisses it.
    const bool stays = noticeStays(notice);
    m_snack->setText(stays ? notice.text + QStringLiteral("   ✕") : notice.text);
    m_snack->setAccessibleName(notice.text);
    m_shownStays = stays;
    m_snack->show();
    m_snackGround = ground;
    layoutLayers();
    if (stays)
        m_snackTimer->stop();
    else
        m_snackTimer->start(notice.durationMs);
}

void TerminalWindow::snackTimedOut() {
    m_snack->hide();
    m_shownStays = false;
    // A notice that stays was only covered by this one.
    if (!m_staying.isEmpty())
        followScreen();
}

void TerminalWindow::dismissSnack() {
    m_snackTimer->stop();
    m_snack->hide();
    if (m_shownStays && !m_staying.isEmpty())
        m_staying.removeLast();
    m_shownStays = false;
    // The one that stayed before it, if any, comes back.
    if (!m_staying.isEmpty())
        followScreen();
}

void TerminalWindow::settlePrinted(const QStringList& unprinted) {
    const bool shownSettles = m_shownStays && m_snack->isVisible();
    bool shownGone = false;
    for (qsizetype i = m_staying.size() - 1; i >= 0; --i) {
        const QStringList& jobs = m_staying.at(i).printJobs;
        const bool printed =
            !jobs.isEmpty() &&
            std::none_of(jobs.begin(), jobs.end(), [&](const QString& id) { return unprinted.contains(id); });
        if (!printed)
            continue;
        shownGone = shownGone || (shownSettles && i == m_staying.size() - 1);
        m_staying.removeAt(i);
    }
    if (shownGone) {
        m_snack->hide();
        m_shownStays = false;
    }
    if (!m_staying.isEmpty() && !(m_shownStays && m_snack->isVisible()))
        followScreen();
}

QList<Notice> TerminalWindow::stayingNotices() const {
    return m_staying;
}

void TerminalWindow::showActionSnack(const QString& text, const QString& action, std::function<void()> run) {
    m_snack->hide();
    m_snackTimer->stop();
    m_shownStays = false;
    if (!m_actionSnack) {
        m_actionSnack = new QWidget(this);
        m_actionSnack->setObjectName(QStringLiteral("actionSnackBar"));
        m_actionSnack->setAttribute(Qt::WA_StyledBackground);
        m_actionSnack->setStyleSheet(
            themed(QStringLiteral("#actionSnackBar { background: {snackBar}; border-radius: 8px; }"
                                  "QLabel { color: {onFilled}; }")));
        auto* row = new QHBoxLayout(m_actionSnack);
        row->setContentsMargins(18, 8, 8, 8);
        auto* label = new QLabel(m_actionSnack);
        label->setObjectName(QStringLiteral("actionSnackText"));
        label->setWordWrap(true);
        row->addWidget(label, 1);
        auto* button = new QPushButton(m_actionSnack);
        button->setObjectName(QStringLiteral("actionSnackButton"));
        button->setMinimumHeight(48);
        button->setFlat(true);
        button->setStyleSheet(
            themed(QStringLiteral("color: {inversePrimary}; font-weight: bold; padding: 0 12px;")));
        connect(button, &QPushButton::clicked, this, [this] {
            if (const auto run = m_snackRun)
                run();
        });
        row->addWidget(button);
    }
    m_actionSnack->findChild<QLabel*>(QStringLiteral("actionSnackText"))->setText(text);
    m_actionSnack->findChild<QPushButton*>(QStringLiteral("actionSnackButton"))->setText(action);
    m_snackRun = std::move(run);
    m_actionSnack->show();
    layoutLayers();
}

void TerminalWindow::hideSnack() {
    // A notice that stays is not this call's to take away: it waits, or shows again.
    if (!m_shownStays) {
        m_snackTimer->stop();
        m_snack->hide();
    }
    if (m_actionSnack)
        m_actionSnack->hide();
    m_snackRun = nullptr;
    if (!m_staying.isEmpty() && !m_snack->isVisible())
        followScreen();
}

void TerminalWindow::followGuard() {
    const bool closing = m_guard->closing();
    if (closing) {
        m_coverTitle->setText(m_guard->updating() ? QStringLiteral("Preparando actualización…")
                                                  : QStringLiteral("Cerrando de forma segura…"));
        m_coverText->setText(m_guard->updating()
                                 ? QStringLiteral("Norvan se cerrará y volverá a abrir "
                                                  "automáticamente. No hace falta cerrarla a mano.")
                                 : QString());
        m_coverText->setVisible(m_guard->updating());
    }
    m_cover->setVisible(closing);
    if (closing)
        m_cover->raise();
}

QCoro::Task<std::optional<WindowAction>> TerminalWindow::showMenu(QRect under, bool fullscreen) {
    QPointer<TerminalWindow> self(this);
    auto* sheet = new WindowMenuSheet(fullscreen);
    m_menuSheet = sheet;
    const QPoint at = m_navigator->mapFrom(this, under.bottomLeft() + QPoint(0, 1));
    const QVariant answer = co_await m_navigator->showSheet(sheet, at, false);
    if (!self || !answer.isValid())
        co_return std::nullopt;
    co_return static_cast<WindowAction>(answer.toInt());
}

void TerminalWindow::dismissMenu() {
    if (m_menuSheet)
        m_menuSheet->dismiss();
}

QCoro::Task<void> TerminalWindow::nextFrame() {
    // One frame's time after the pending paint has been processed.
    co_await QCoro::sleepFor(std::chrono::milliseconds(16));
}

bool TerminalWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_snack && event->type() == QEvent::MouseButtonRelease) {
        dismissSnack();
        return true;
    }
    // A page redrawn, a sheet opened or a list scrolled beneath a snack bar: it finds its place again.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Move ||
         event->type() == QEvent::Resize) &&
        watched->isWidgetType() && (m_snack->isVisible() || (m_actionSnack && m_actionSnack->isVisible())) &&
        m_navigator->isAncestorOf(static_cast<QWidget*>(watched)))
        m_snackFollow->start();
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window())
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (m_guard->keyPressed(key))
        return true;
    if (m_guard->closing())
        return true; // the pages take no input while the window closes
    // The calculator over everything takes its own Escape: never the page or sheet beneath.
    if (key == Qt::Key_Escape && m_calculator->isVisible())
        return false;
    if (key == Qt::Key_Escape && m_navigator->aboveHome()) {
        m_navigator->requestClose();
        return true;
    }
    return false;
}

} // namespace norvan
