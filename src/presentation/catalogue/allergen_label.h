#pragma once

#include <QFontMetrics>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace norvan {

// The text broken into lines of the given width; past `maxLines` the last line ends in "…".
QStringList elidedLines(const QString& text, const QFontMetrics& metrics, int width, int maxLines);

// The allergen warning of products and order lines: an 18 px warning sign and the text. Compact:
// 12-point text, at most two lines.
class AllergenLabel : public QWidget {
    Q_OBJECT

public:
    AllergenLabel(QString text, bool compact, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QStringList lines(int width) const;
    // The same label drawn by a painter, as painted lists draw it; answers the height it took.
    static int paint(QPainter& painter, const QRect& area, const QString& text, bool compact,
                     const QFont& base, const QColor& ink);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    static QFont textFont(QFont base, bool compact);

    QString m_text;
    bool m_compact;
};

} // namespace norvan
