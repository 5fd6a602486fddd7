#pragma once

#include "services/printing/escpos_paper.h"
#include "services/printing/mono_bitmap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <initializer_list>

namespace norvan {

// Text converted for one code page, and whether anything had to print as "[?]".
struct EscPosText {
    QByteArray bytes;
    bool lossy = false;
};

// Tab prints as a space, other control characters are dropped, what the page lacks is replaced or
// transliterated, and anything left prints as "[?]".
EscPosText encodeEscPos(QStringView text, const EscPosCodePage& page);

// Lines of at most width characters (UTF-16 units); words are broken only when longer than a line.
QStringList wrapText(const QString& text, int width);

// The ESC/POS bytes of one print, built command by command.
class EscPosWriter {
public:
    explicit EscPosWriter(EscPosPaper paper);

    const EscPosPaper& paper() const { return m_paper; }
    // Set once any text printed as "[?]"; never cleared.
    bool lossy() const { return m_lossy; }
    const QByteArray& bytes() const { return m_bytes; }

    void init();
    void align(const QString& alignment);
    void bold(bool on);
    void smallFont(bool on);
    // Width and height factors, 1 or 2.
    void size(int width, int height);
    void reverse(bool on);
    void feed(int lines);
    void text(QStringView text);
    void line(QStringView text = {});
    // The text as this page prints it (stand-ins such as "EUR" in place), so that it is measured
    // as it comes out; a loss is noted as if it had been written.
    QString printed(const QString& text);
    void raw(std::initializer_list<unsigned char> bytes);
    // Left, bold off, font A, 1 × 1, reverse off.
    void reset();
    void cut();
    void beep();
    // Note the order: off time, on time, connector pin.
    void drawerPulse(int offMs, int onMs, int pin);
    void raster(const MonoBitmap& bitmap);
    // The most bytes one QR symbol at level M holds; a longer payload is refused before anything
    // is written.
    static constexpr qsizetype kMaxQrBytes = 2331;
    // The dots of a module for the UTF-8 `data`: `wanted` limited to 1..16, smaller when the symbol
    // would be wider than `dots`; 0 when it is wider even at one dot a module.
    static int qrModule(const QByteArray& data, int wanted, int dots);
    // Printed at the module qrModule gives for the paper's dots.
    void qr(const QString& payload, int module);

private:
    void put(unsigned char byte) { m_bytes.append(static_cast<char>(byte)); }

    EscPosPaper m_paper;
    const EscPosCodePage& m_page;
    QByteArray m_bytes;
    bool m_lossy = false;
};

} // namespace norvan
