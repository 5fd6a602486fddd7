#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace norvan {

// Paints one text as a QR code filling its square: dark modules as black rectangles that join
// without seams, light ones left to the white behind it. The symbol is built again only when the
// text changes.
class PairQr : public QWidget {
    Q_OBJECT

public:
    explicit PairQr(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // One pixel per module, index 1 where the module is dark; null when the text does not fit.
    const QImage& modules() const { return m_modules; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QImage m_modules;
};

} // namespace norvan
