#pragma once

#include <QByteArray>
#include <QFont>
#include <QRawFont>
#include <QString>

namespace norvan {

// What the PDF fonts can draw: the code points that both the regular and the bold face map to a
// real glyph, so a character prints the same in both.
class PdfPrintText {
public:
    PdfPrintText(const QByteArray& regularFont, const QByteArray& boldFont);

    bool drawable(char32_t codePoint) const;
    // Tab, line feed and carriage return stay; anything else the fonts cannot draw becomes "[?]".
    QString render(const QString& text) const;

private:
    QRawFont m_regular;
    QRawFont m_bold;
};

// The two faces of every PDF, read once from the application's assets and registered with Qt.
struct PdfFonts {
    QByteArray regular;
    QByteArray bold;
    QString family;
};

// Fails with a PosException when a font file is missing or unreadable; a later call tries again.
const PdfFonts& pdfFonts();
// The regular or bold face at a size, without falling back to other fonts (a glyph they lack is
// replaced by "[?]" before drawing) and without ligatures.
QFont pdfFont(double size, bool bold);

} // namespace norvan
