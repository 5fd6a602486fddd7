/*
 * Prepares text and fonts for PDF output. Text is reduced to characters that both weights can
 * draw, with visible substitutes for the rest. The font files are read and registered with Qt
 * once, on first use, and every font handed out afterwards refers to that registered family, so
 * the Qt application object must exist before the first request.
 */
#include "services/printing/pdf_print_text.h"

#include "domain/pos_exception.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace norvan {

// The size of 12 has no effect on render, which only asks which characters the faces cover.
PdfPrintText::PdfPrintText(const QByteArray& regularFont, const QByteArray& boldFont)
    : m_regular(regularFont, 12), m_bold(boldFont, 12) {}

// Both weights must have the character, so the same rendered text can be set in either.
bool PdfPrintText::drawable(char32_t codePoint) const {
    return m_regular.supportsCharacter(codePoint) && m_bold.supportsCharacter(codePoint);
}

QString PdfPrintText::render(const QString& text) const {
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        // Tabs and line breaks pass through untouched, since they are layout and need no glyph.
        if (c == '\t' || c == '\n' || c == '\r' || drawable(c))
            out.append(text.mid(i, units));
        else if (c == 0x2192) // the arrow of a corrected payment, missing from the faces
            out.append(QStringLiteral("->"));
        else
            out.append(QStringLiteral("[?]"));
        // Skips the second half of a surrogate pair; the loop itself adds the other step.
        i += units - 1;
    }
    return out;
}

namespace {

// The fonts are our own assets, a few hundred kilobytes each.
constexpr qint64 maxFontBytes = 8 * 1024 * 1024;

// The first folder with a usable file wins, the application's own assets before the system's. A
// missing file reports size 0 and is passed over like an empty one.
QByteArray readFont(const QString& fileName) {
    const QStringList folders = {QCoreApplication::applicationDirPath() + QStringLiteral("/assets"),
                                 QStringLiteral("/usr/share/fonts/truetype/noto")};
    for (const QString& folder : folders) {
        QFile file(folder + QLatin1Char('/') + fileName);
        if (file.size() > 0 && file.size() <= maxFontBytes && file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    throw PosException(QStringLiteral("Falta la fuente ") + fileName +
                       QStringLiteral(" para imprimir en PDF."));
}

PdfFonts loadFonts() {
    PdfFonts fonts;
    fonts.regular = readFont(QStringLiteral("NotoSans-Regular.ttf"));
    fonts.bold = readFont(QStringLiteral("NotoSans-Bold.ttf"));
    const int regular = QFontDatabase::addApplicationFontFromData(fonts.regular);
    const int bold = QFontDatabase::addApplicationFontFromData(fonts.bold);
    // Qt returns -1 for data it cannot load as a font.
    if (regular < 0 || bold < 0)
        throw PosException(QStringLiteral("No se pueden leer las fuentes para imprimir en PDF."));
    // Only the regular face names the family; bold is reached through setBold, which relies on
    // both files sharing that name.
    fonts.family = QFontDatabase::applicationFontFamilies(regular).value(0);
    return fonts;
}

} // namespace

const PdfFonts& pdfFonts() {
    // Initialised once, even with several threads. If loading throws, nothing is kept and the next
    // call tries again.
    static const PdfFonts fonts = loadFonts();
    return fonts;
}

// The first call loads the fonts and can therefore throw. Merging is off, so Qt does not borrow
// missing glyphs from another font.
QFont pdfFont(double size, bool bold) {
    QFont font(pdfFonts().family);
    font.setPointSizeF(size);
    font.setBold(bold);
    // Without shaping, Latin text is drawn letter by letter: a ligature such as "fi" would be one
    // glyph that readers extract as U+FB01, and a search for "fila" would miss it.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferNoShaping));
    return font;
}

} // namespace norvan
