#pragma once

#include "services/printing/ticket_column.h"

#include <QByteArray>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace norvan {

// The paper drawn on screen, measured from the printed document's own page: its printable width
// fills the box less an inner margin of 10 on each side.
struct PreviewMeasures {
    double boxWidth = 340;
    double printableWidth = 0; // points
    double scale = 1;
    double base = 10; // the document's letter, its size factor applied
    double qrSide = 0;

    static PreviewMeasures of(int paperWidth, const QString& fontSize);
};

// A QR square: encodes its text only when the text changes, so typing elsewhere never encodes it
// again. A text no symbol holds draws the square's outline instead.
class QrPainter {
public:
    void setData(const QString& data);
    const QString& data() const { return m_data; }
    bool encoded() const { return !m_modules.isNull(); }
    int encodings() const { return m_encodings; }
    void paint(QPainter& painter, const QRectF& square) const;

private:
    QString m_data;
    QImage m_modules;
    mutable QImage m_drawn; // the modules at the size last painted
    int m_encodings = 0;
    bool m_set = false;
};

// The separator styles as strokes: one at the top edge, a second at the bottom for "iguales";
// solid for "linea", else dashes of 1.5 ("puntos") or 4 with gaps of 3.
class SeparatorPainter {
public:
    explicit SeparatorPainter(QString style) : m_style(std::move(style)) {}
    double penWidth() const;
    QList<QLineF> strokes(double width, double height) const;
    void paint(QPainter& painter, const QRectF& area) const;

private:
    QString m_style;
};

// A strip of paper of 58 or 80 mm with a document's blocks on it: the printed PDF's column at screen
// scale, with the screen's own separators and room above a QR. It keeps the decoded logo and the
// encoded QR between contents.
class TicketPreview : public QWidget {
    Q_OBJECT

public:
    explicit TicketPreview(QWidget* parent = nullptr);

    void setContent(const QList<TicketBlock>& blocks, int paperWidth, const QString& fontSize,
                    const std::optional<QByteArray>& logo);
    const PreviewMeasures& measures() const { return m_measures; }
    const QList<TicketItem>& items() const { return m_items; }
    const QrPainter& qr() const { return m_qr; }
    int logoDecodings() const { return m_logoDecodings; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void keepLogo(const std::optional<QByteArray>& logo);

    PreviewMeasures m_measures;
    QList<TicketItem> m_items;
    double m_height = 40;
    QrPainter m_qr;
    QByteArray m_logoBytes;
    std::optional<QImage> m_logo;
    QImage m_logoScaled;
    int m_logoDecodings = 0;
};

// A preparation ticket as the kitchen printer styles it, 80 mm on screen.
class ThermalPreview : public QWidget {
    Q_OBJECT

public:
    explicit ThermalPreview(QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& text, int paperWidth, const QString& fontSize);
    const QList<TicketItem>& items() const { return m_items; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<TicketItem> m_items;
    double m_height = 40;
};

} // namespace norvan
