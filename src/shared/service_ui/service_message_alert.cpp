/*
 * Draws the banner for a waiting note: the sender, the time, the text, who follows, and three
 * buttons. The constructor builds it once from an IncomingNoteAlert and offers no way to update
 * it, so a changed alert needs a new banner. The texts sit in a scroll area and the buttons below
 * it, which keeps the buttons in reach when the banner gets less height than it wants.
 * naturalHeight tells the owner how much that is for a given width. The small widgets above the
 * banner class wrap, shorten and paint its parts.
 */
#include "shared/service_ui/service_message_alert.h"

#include "shared/service_ui/service_notes_page_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace norvan {
namespace {

// The same colour as #3D2A00 in the style sheets below; the widgets that paint themselves take it
// from here, so the two must change together.
const QColor kInk(0x3D, 0x2A, 0x00);

// Plain text wrapped to at most `lines` lines, the last one cut with "…".
class WrappedLines : public QWidget {
public:
    // lines must be at least 1, because the cut in layoutLines happens when lines - 1 are stored.
    // lineHeight is a factor on the font's height.
    WrappedLines(QString text, int lines, double lineHeight, QWidget* parent)
        : QWidget(parent), m_text(std::move(text)), m_lines(lines), m_lineHeight(lineHeight) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Tells the layouts that the height depends on the width; the banner's own height
        // calculation relies on it.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    const QString& text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return int(std::ceil(layoutLines(width).size() * step()));
    }
    // The width of 300 is just a starting wish; the layout asks heightForWidth again for the width
    // it really gives.
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    QSize minimumSizeHint() const override { return {60, int(std::ceil(step()))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(kInk);
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        const QStringList lines = layoutLines(width());
        for (int i = 0; i < lines.size(); ++i) {
            // The spare height is split above and below the text: with a font height of 20 and a
            // factor of 1.25 the step is 25, so the second line starts at 25 + 2.5 = 27.5.
            const double top = i * step() + (step() - metrics.height()) / 2;
            painter.drawText(QPointF(0, top + metrics.ascent()), lines.at(i));
        }
    }

private:
    // Taken from the current font on each call, so a font set after construction counts for both
    // measuring and painting.
    double step() const { return QFontMetricsF(font()).height() * m_lineHeight; }
    // Measuring and painting both break the text here, so the height asked for matches the lines
    // drawn. Empty text or no width gives no lines and a height of 0.
    QStringList layoutLines(int width) const {
        QStringList lines;
        if (m_text.isEmpty() || width <= 0)
            return lines;
        QTextLayout layout(m_text, font());
        QTextOption option;
        // Breaks between words, and inside a word when it is wider than the line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // The last line allowed takes the whole remaining text: with a limit of 5, four lines
            // are stored and the fifth is cut to the width. Text that fits comes back from
            // elidedText without "…".
            if (lines.size() == m_lines - 1) {
                // Line breaks and runs of blanks in the rest become single blanks, so it can be
                // drawn as one line.
                const QString rest = m_text.mid(line.textStart()).simplified();
                lines.append(QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width));
                break;
            }
            lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return lines;
    }

    QString m_text;
    int m_lines;
    double m_lineHeight;
};

// One line cut with "…" at the width it has.
class OneLine : public QLabel {
public:
    OneLine(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text)) {
        // A name that contains markup is shown as typed.
        setTextFormat(Qt::PlainText);
        // The label's wished width is ignored, so a long name does not widen the banner, and
        // changing the text on resize does not ask for another width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(m_full);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cut from the full text each time, so letters return when the label grows.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// The speech bubble beside the sender.
class ChatIcon : public QWidget {
public:
    explicit ChatIcon(QWidget* parent) : QWidget(parent) { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kInk);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(2, 3, 30, 22), 6, 6);
        QPolygonF tail;
        // The tail starts at y 24 and the bubble ends at 25, so they overlap by one unit.
        tail << QPointF(8, 24) << QPointF(8, 32) << QPointF(16, 24);
        bubble.addPolygon(tail);
        // A path fills by the odd-even rule, which would leave the overlap empty; simplified
        // merges both shapes into one outline.
        painter.drawPath(bubble.simplified());
        // The banner's background colour makes the dots look like holes. They sit at x 10, 17 and
        // 24, centred on the bubble.
        painter.setBrush(QColor(0xFF, 0xF3, 0xC4));
        for (int i = 0; i < 3; ++i)
            painter.drawEllipse(QPointF(10 + i * 7, 14), 2.2, 2.2);
    }
};

QIcon tickIcon() {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // White, to stand out on the filled button that carries it.
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF{QPointF(4, 12.5), QPointF(10, 18), QPointF(20, 6)});
    return QIcon(pixmap);
}

// A size in pixels replaces the base font's size in points and keeps its family.
QFont pixelFont(const QFont& base, int pixels, int weight) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The filled style marks the main answer, the outlined one the others. The id becomes the object
// name.
QPushButton* alertButton(const QString& text, const QString& id, int minWidth, bool filled, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    button->setFont(pixelFont(button->font(), 18, QFont::Bold));
    const QString style =
        filled ? QStringLiteral("QPushButton { background: #3D2A00; color: white; border: none; }")
               : QStringLiteral(
                     "QPushButton { background: transparent; color: #3D2A00; border: 2px solid #3D2A00; }");
    // arg applies to the second literal alone. min-width measures the content, so 120 gives at
    // least 120 + 2 × 16 = 152 pixels, plus the border of an outlined button.
    button->setStyleSheet(style +
                          QStringLiteral("QPushButton { min-width: %1px; min-height: 64px; border-radius: "
                                         "12px; padding: 0 16px; }")
                              .arg(minWidth));
    return button;
}

} // namespace

ServiceMessageAlert::ServiceMessageAlert(IncomingNoteAlert alert, QWidget* parent)
    : QFrame(parent), m_alert(std::move(alert)), m_scroll(new QScrollArea(this)),
      m_buttons(new QWidget(this)) {
    setObjectName(QStringLiteral("service-message-alert"));
    // The selector names this object because labels and scroll areas are frames too; a plain
    // QFrame rule would give them the border as well. The object name above must match it.
    setStyleSheet(
        QStringLiteral("QFrame#service-message-alert { background: #FFF3C4; border: 3px solid #E0A100; "
                       "border-radius: 18px; } QLabel { color: #3D2A00; background: transparent; }"));

    // Created without a parent; setWidget below hands it to the scroll area.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("service-message-alert-content"));
    content->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ChatIcon(content), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* sender = new OneLine(QStringLiteral("Nota de ") + m_alert.sender, content);
    sender->setObjectName(QStringLiteral("service-message-alert-sender"));
    sender->setFont(pixelFont(font(), 22, QFont::ExtraBold));
    lines->addWidget(sender);
    auto* timeRow = new QHBoxLayout;
    auto* time = new QLabel(serviceNoteTime(m_alert.at), content);
    time->setObjectName(QStringLiteral("service-message-alert-time"));
    time->setTextFormat(Qt::PlainText);
    time->setFont(pixelFont(font(), 18, QFont::Normal));
    timeRow->addWidget(time);
    // A single note needs no badge; with three waiting it reads "3 sin leer".
    if (m_alert.count > 1) {
        auto* badge = new QLabel(QString::number(m_alert.count) + QStringLiteral(" sin leer"), content);
        badge->setObjectName(QStringLiteral("service-message-alert-count"));
        badge->setFont(pixelFont(font(), 16, QFont::Bold));
        badge->setStyleSheet(QStringLiteral(
            "QLabel { background: #3D2A00; color: white; border-radius: 10px; padding: 2px 10px; }"));
        timeRow->addWidget(badge);
    }
    timeRow->addStretch(1);
    lines->addLayout(timeRow);
    header->addLayout(lines, 1);
    column->addLayout(header);

    auto* text = new WrappedLines(m_alert.text, 5, 1.25, content);
    text->setObjectName(QStringLiteral("service-message-alert-text"));
    // The cast drops the fraction, so a size of 30.7 gives 30 pixels.
    text->setFont(pixelFont(font(), int(m_alert.textSize), QFont::Bold));
    column->addWidget(text);
    if (!m_alert.following.isEmpty()) {
        auto* next = new WrappedLines(QStringLiteral("Después: ") + followingSummary(m_alert.following), 2,
                                      1.2, content);
        next->setObjectName(QStringLiteral("service-message-alert-next"));
        next->setFont(pixelFont(font(), 18, QFont::DemiBold));
        column->addWidget(next);
    }
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Content, scroll area and viewport are transparent, so the frame's own background shows
    // through.
    m_scroll->viewport()->setAutoFillBackground(false);

    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The stretch comes first and pushes the buttons to the right edge.
    row->addStretch(1);
    const bool many = m_alert.count > 1;
    QPushButton* hide = alertButton(QStringLiteral("Ocultar"), QStringLiteral("service-message-alert-hide"),
                                    120, false, m_buttons);
    QPushButton* open = alertButton(many ? QStringLiteral("Ver todas") : QStringLiteral("Ver notas"),
                                    QStringLiteral("service-message-alert-open"), 120, false, m_buttons);
    QPushButton* read = alertButton(many ? QStringLiteral("Leída · siguiente") : QStringLiteral("Leída"),
                                    QStringLiteral("service-message-alert-read"), 180, true, m_buttons);
    read->setIcon(tickIcon());
    read->setIconSize(QSize(24, 24));
    row->addWidget(hide);
    row->addWidget(open);
    row->addWidget(read);
    // Copies: the banner may be replaced while an action runs.
    const IncomingNoteAlert model = m_alert;
    // Each of the three callbacks may be empty, in which case its button does nothing.
    connect(hide, &QPushButton::clicked, this, [model] {
        if (model.onHide)
            model.onHide();
    });
    connect(open, &QPushButton::clicked, this, [model] {
        if (model.onOpen)
            model.onOpen();
    });
    connect(read, &QPushButton::clicked, this, [model] {
        // The second handler takes an exception from a failed read, so it ends here and does not
        // surface in the click handler.
        if (model.onRead)
            model.onRead().then([] {}, [](const std::exception&) {});
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_buttons);
}

// Height at which the content fits without scrolling. At a width of 600 the content gets 600 - 40
// - 6 = 554, and the result is its height plus that of the buttons plus 50.
int ServiceMessageAlert::naturalHeight(int width) const {
    QWidget* content = m_scroll->widget();
    // 40 is the left and right margin of 20 and 3 the border. These figures repeat the
    // constructor's layout and style sheet and must follow any change there.
    const int inner = width - 40 - 2 * 3;
    // The wrapped text makes the height depend on the width, so a plain size hint would answer for
    // the wrong width.
    const int contentHeight = content->layout()->hasHeightForWidth()
                                  ? content->layout()->totalHeightForWidth(inner)
                                  : content->sizeHint().height();
    // The layout's margins and spacing, and the 3-pixel border on both sides.
    return 16 + contentHeight + 12 + m_buttons->sizeHint().height() + 16 + 2 * 3;
}

} // namespace norvan
