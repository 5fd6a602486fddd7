/*
 * Builds an ESC/POS print in memory: each writer call appends a command or encoded text to one
 * byte buffer, and nothing here talks to a device. Written and measured text share the walk in
 * walkPrinted, so a width computed from printed() matches the bytes that text() emits. The code
 * table chosen by init decides how later text bytes are read, so init has to come before any text.
 * Styles stay in force until changed or until reset() is called.
 */
#include "services/printing/escpos_writer.h"

#include "domain/pos_exception.h"
#include "services/printing/qr_modules.h"

#include <algorithm>

namespace norvan {

namespace {

// Plain-ASCII stand-ins for typographic characters that a page lacks.
const char* replacementOf(char32_t c) {
    // Consulted only after the code page has no byte of its own, so a page with a euro sign keeps
    // it. A result may be longer than its source: an ellipsis takes three columns.
    switch (c) {
    case 0x20AC:
        return "EUR";
    case 0x2013:
    case 0x2014:
    case 0x2212:
    case 0x2500:
        return "-";
    case 0x2018:
    case 0x2019:
    case 0x201A:
        return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
        return "\"";
    case 0x2026:
        return "...";
    case 0x2022:
        return "*";
    case 0x2192:
        return "->";
    case 0x00B7:
        return ".";
    case 0x2550:
        return "=";
    case 0x00A0:
        return " ";
    case 0x26A0:
        return "!";
    default:
        return nullptr;
    }
}

// One group of UTF-16 letters, ended by a zero unit, that share a base letter.
struct Transliteration {
    const char16_t* keys;
    char letter;
};

// Accented letters of other European languages print as their base letter.
const Transliteration kTransliterations[] = {
    {u"ąàáâãäå", 'a'}, {u"ĄÀÁÂÃÄÅ", 'A'}, {u"ćčç", 'c'},     {u"ĆČÇ", 'C'},     {u"ęèéêëě", 'e'},
    {u"ĘÈÉÊËĚ", 'E'},  {u"ìíîïı", 'i'},   {u"ÌÍÎÏİ", 'I'},   {u"łľ", 'l'},      {u"ŁĽ", 'L'},
    {u"ńňñ", 'n'},     {u"ŃŇÑ", 'N'},     {u"òóôõöőø", 'o'}, {u"ÒÓÔÕÖŐØ", 'O'}, {u"řŕ", 'r'},
    {u"ŘŔ", 'R'},      {u"śšş", 's'},     {u"ŚŠŞ", 'S'},     {u"ťţ", 't'},      {u"ŤŢ", 'T'},
    {u"ùúûüůű", 'u'},  {u"ÙÚÛÜŮŰ", 'U'},  {u"ýÿ", 'y'},      {u"ÝŸ", 'Y'},      {u"źżž", 'z'},
    {u"ŹŻŽ", 'Z'},
};

// Returns 0 when no group holds the character. Keys are compared unit by unit, so nothing beyond
// 0xFFFF could match.
char transliterationOf(char32_t c) {
    if (c > 0xFFFF)
        return 0;
    for (const Transliteration& entry : kTransliterations) {
        for (const char16_t* key = entry.keys; *key; ++key) {
            if (*key == c)
                return entry.letter;
        }
    }
    return 0;
}

// Walks the text as the page prints it: `kept` gets each character the page holds with its byte,
// `standIn` the ASCII text printed in place of one it lacks. True when something printed as "[?]".
template <typename Kept, typename StandIn>
bool walkPrinted(QStringView text, const EscPosCodePage& page, Kept kept, StandIn standIn) {
    bool lossy = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        // A pair is joined first, so an emoji gives one "[?]" instead of two.
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (c == '\t') {
            standIn(" ");
        } else if (c < 32) {
            continue; // callers split lines first; a stray control byte would command the printer
        } else if (c < 128) {
            kept(c, static_cast<unsigned char>(c));
        } else if (const auto byte = page.byteOf(c)) {
            // The page's own byte wins over any substitute; replacements come next and base
            // letters last.
            kept(c, *byte);
        } else if (const char* replacement = replacementOf(c)) {
            standIn(replacement);
        } else if (const char letter = transliterationOf(c)) {
            const char single[] = {letter, 0};
            standIn(single);
        } else {
            standIn("[?]");
            // Only this branch counts as a loss: "EUR" or an unaccented letter still reads
            // correctly.
            lossy = true;
        }
    }
    return lossy;
}

bool appendEncoded(QByteArray& out, QStringView text, const EscPosCodePage& page) {
    return walkPrinted(
        text, page, [&out](char32_t, unsigned char byte) { out.append(static_cast<char>(byte)); },
        [&out](const char* standIn) { out.append(standIn); });
}

unsigned char clampByte(int value, int low, int high) {
    return static_cast<unsigned char>(std::clamp(value, low, high));
}

} // namespace

EscPosText encodeEscPos(QStringView text, const EscPosCodePage& page) {
    EscPosText result;
    result.bytes.reserve(text.size());
    result.lossy = appendEncoded(result.bytes, text, page);
    return result;
}

// With width 4, "aa bbbbbb c" gives "aa", "bbbb", "bb c": the long word closes the current line,
// is cut into full pieces, and its remainder starts the next line. A width below 1 returns the
// text whole.
QStringList wrapText(const QString& text, int width) {
    // Most cells and lines fit as they are.
    if (width < 1 ||
        (text.size() <= width && !text.startsWith(QLatin1Char(' ')) && !text.contains(QLatin1Char('\n'))))
        return {text};
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString current;
        for (QString word : paragraph.split(QLatin1Char(' '))) {
            while (word.size() > width) {
                if (!current.isEmpty()) {
                    lines.append(current);
                    current.clear();
                }
                lines.append(word.left(width));
                word = word.mid(width);
            }
            // Splitting turns extra spaces into empty words. At the start of a line they vanish
            // here, while between words they are put back as spaces.
            if (current.isEmpty()) {
                current = word;
            } else if (current.size() + 1 + word.size() > width) {
                lines.append(current);
                current = word;
            } else {
                current += QLatin1Char(' ');
                current += word;
            }
        }
        // Runs even when nothing is pending, so a blank paragraph stays a blank line.
        lines.append(current);
    }
    return lines;
}

// The page is taken from the member because the parameter has already been moved from; this relies
// on m_paper being declared before m_page.
EscPosWriter::EscPosWriter(EscPosPaper paper) : m_paper(std::move(paper)), m_page(m_paper.page()) {
    m_bytes.reserve(4096);
}

void EscPosWriter::init() {
    // ESC @ returns the printer to its defaults, code table included, so ESC t must follow it.
    raw({0x1B, 0x40, 0x1B, 0x74});
    put(static_cast<unsigned char>(m_paper.announcedNumber()));
}

// Any value other than "centro" or "der" aligns left.
void EscPosWriter::align(const QString& alignment) {
    const unsigned char n = alignment == QLatin1String("centro") ? 1
                            : alignment == QLatin1String("der")  ? 2
                                                                 : 0;
    raw({0x1B, 0x61, n});
}

void EscPosWriter::bold(bool on) {
    raw({0x1B, 0x45, static_cast<unsigned char>(on ? 1 : 0)});
}

void EscPosWriter::smallFont(bool on) {
    raw({0x1B, 0x4D, static_cast<unsigned char>(on ? 1 : 0)});
}

void EscPosWriter::size(int width, int height) {
    // Each factor is stored minus one, width in the high four bits: 2 × 1 gives 0x10 and 2 × 2
    // gives 0x11.
    raw({0x1D, 0x21, static_cast<unsigned char>((width - 1) * 16 + (height - 1))});
}

void EscPosWriter::reverse(bool on) {
    raw({0x1D, 0x42, static_cast<unsigned char>(on ? 1 : 0)});
}

void EscPosWriter::feed(int lines) {
    raw({0x1B, 0x64, clampByte(lines, 0, 255)});
}

void EscPosWriter::text(QStringView text) {
    if (appendEncoded(m_bytes, text, m_page))
        m_lossy = true;
}

QString EscPosWriter::printed(const QString& text) {
    // Most texts print as they are: they are handed back without a copy.
    const bool unchanged = std::all_of(text.cbegin(), text.cend(), [this](QChar c) {
        // Surrogates and control characters fail this test and go through the full walk below.
        const char16_t unit = c.unicode();
        return (unit >= 32 && unit < 128) || (unit >= 128 && !c.isSurrogate() && m_page.byteOf(unit));
    });
    if (unchanged)
        return text;
    QString result;
    result.reserve(text.size() + 8);
    const bool lossy = walkPrinted(
        text, m_page,
        [&result](char32_t c, unsigned char) {
            if (QChar::requiresSurrogates(c))
                result.append(QString::fromUcs4(&c, 1));
            else
                result.append(QChar(char16_t(c)));
        },
        [&result](const char* standIn) { result.append(QLatin1String(standIn)); });
    m_lossy = m_lossy || lossy;
    return result;
}

void EscPosWriter::line(QStringView text) {
    this->text(text);
    put(0x0A);
}

void EscPosWriter::raw(std::initializer_list<unsigned char> bytes) {
    for (const unsigned char byte : bytes)
        put(byte);
}

void EscPosWriter::reset() {
    // Sends the individual style commands instead of ESC @, which would also undo the code table
    // set by init.
    raw({0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00, 0x1B, 0x4D, 0x00, 0x1D, 0x21, 0x00, 0x1D, 0x42, 0x00});
}

void EscPosWriter::cut() {
    // Moves the last printed lines past the cutter, which sits above the print head. Without a cut
    // mode the further feed makes six lines, leaving room to tear by hand.
    feed(4);
    if (m_paper.cut == QLatin1String("total"))
        raw({0x1D, 0x56, 0x00});
    else if (m_paper.cut == QLatin1String("parcial"))
        raw({0x1D, 0x56, 0x01});
    else
        feed(2);
}

void EscPosWriter::beep() {
    raw({0x1B, 0x42, 0x03, 0x02});
}

// The command carries the on time before the off time, the reverse of the parameters: off 200 and
// on 100 are sent as 50, 100. Times above 510 ms stay at 255 units, and any pin but 5 selects the
// first connector.
void EscPosWriter::drawerPulse(int offMs, int onMs, int pin) {
    // The printer counts pulse times in units of 2 ms.
    raw({0x1B, 0x70, static_cast<unsigned char>(pin == 5 ? 1 : 0), clampByte(onMs / 2, 1, 255),
         clampByte(offMs / 2, 1, 255)});
}

void EscPosWriter::raster(const MonoBitmap& bitmap) {
    // Widths are sent in whole bytes, low byte first: 384 dots make 48 bytes a row, and 2400 rows
    // are sent as 96, 9. The printer takes rowBytes × height following bytes as image, so the data
    // must have exactly that length.
    const int rowBytes = (bitmap.width + 7) / 8;
    raw({0x1D, 0x76, 0x30, 0x00, static_cast<unsigned char>(rowBytes % 256),
         static_cast<unsigned char>(rowBytes / 256), static_cast<unsigned char>(bitmap.height % 256),
         static_cast<unsigned char>(bitmap.height / 256)});
    m_bytes.append(bitmap.data);
}

int EscPosWriter::qrModule(const QByteArray& data, int wanted, int dots) {
    const int module = std::clamp(wanted, 1, 16);
    // Sized as a byte-mode symbol: a printer that picks a denser mode only draws it smaller.
    const QImage symbol = qrModules(data, QrLevel::medium);
    // Without a symbol there is nothing to measure, so the limited request stands.
    if (symbol.isNull())
        return module;
    // Whole dots only: for a symbol 33 modules wide, 100 dots allow 3 per module and 30 dots give
    // 0.
    return std::min(module, dots / symbol.width());
}

void EscPosWriter::qr(const QString& payload, int module) {
    // The symbol carries UTF-8 whatever the page; phones read it as such.
    const QByteArray data = payload.toUtf8();
    // Beyond what a level M symbol holds a printer prints nothing, and a symbol wider than the
    // paper is cut off: both refused before any byte.
    const int dotsPerModule = data.size() > kMaxQrBytes ? 0 : qrModule(data, module, m_paper.dots);
    // Zero stands for both a payload that is too long and a symbol that is too wide. Throwing here
    // leaves the buffer as it was.
    if (dotsPerModule < 1)
        throw PosException(QStringLiteral("El código QR es demasiado largo para imprimirlo."));
    // The length also counts the three bytes between it and the payload: 300 bytes of data give
    // 303, sent as 47, 1.
    const qsizetype length = data.size() + 3;
    // Model, module size and error correction are set before the data is stored, and the final
    // command prints what was stored. The correction level sent is M, the same one qrModule
    // measured with.
    raw({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00});
    raw({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, static_cast<unsigned char>(dotsPerModule)});
    raw({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31});
    raw({0x1D, 0x28, 0x6B, static_cast<unsigned char>(length % 256),
         static_cast<unsigned char>((length / 256) % 256), 0x31, 0x50, 0x30});
    m_bytes.append(data);
    raw({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

} // namespace norvan
