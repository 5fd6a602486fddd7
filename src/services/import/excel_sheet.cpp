#include "services/import/excel_sheet.h"

#include "domain/pos_exception.h"
#include "services/import/excel_xml.h"

#include <array>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace norvan {

namespace {

// Cells of a whole workbook, padding included, each row at least one: a sheet of one-cell rows
// at its last column would otherwise pad to hundreds of millions of cells.
constexpr qsizetype kMaxWorkbookCells = 4'000'000;
// Characters of all cells of a workbook. Without shared strings the cell texts fit in the inflated
// XML; this bounds what reuse of one long shared string can multiply, since every later step
// (header search, trimming) walks the cell texts.
constexpr qsizetype kMaxWorkbookCharacters = 40 * 1024 * 1024;

// Names compared at every cell, measured once.
constexpr QByteArrayView kInlineString("inlineStr", 9);
constexpr std::array<QByteArrayView, 2> kCellAttributes = {QByteArrayView("t", 1), QByteArrayView("r", 1)};

[[noreturn]] void sheetTooLarge() {
    throw PosException(QStringLiteral("Hoja de Excel demasiado grande. Exporta solo la carta."));
}

// Which elements to read inside an element: those of one name, all or only the first.
struct ChildElements {
    QByteArrayView name;
    bool firstOnly = false;
};

// Elements nested up to three levels below the part, found in one forward pass. The visitor's
// `open(depth, attributes)` answers which children to read inside the element; `close(depth,
// content)` ends it (a self-closing one has null content); one that has no closing tag within its
// parent is never closed, and the visitor's next `open` at that depth starts afresh. Where an
// element's end is only known later (a row whose closing tag never comes), what was read inside it
// waits for `close`.
// Names of the levels must differ.
template <typename Visitor> class NestedElements {
public:
    NestedElements(QByteArrayView xml, Visitor& visitor)
        : m_data(xml.data()), m_size(xml.size()), m_visitor(visitor) {}

    void read(ChildElements partChildren) {
        m_levels[0].children = partChildren;
        qsizetype at = 0;
        while (true) {
            const qsizetype open = find('<', at, m_size);
            if (open < 0)
                break;
            if (open + 1 < m_size && m_data[open + 1] == '/') {
                qsizetype after = 0;
                if (const int level = closedLevel(open, &after); level > 0) {
                    close(level, open);
                    at = after;
                } else {
                    at = open + 1;
                }
                continue;
            }
            const Level& current = m_levels[size_t(m_depth)];
            const qsizetype nameEnd = current.reading() ? openingName(open + 1, current.children.name) : -1;
            if (nameEnd < 0) {
                at = open + 1;
                continue;
            }
            // A closing tag inside the start tag can only be the last "<" before its ">".
            qsizetype lastOpen = -1;
            const qsizetype tagEnd = startTagEnd(nameEnd, &lastOpen);
            if (tagEnd < 0)
                break;
            at = tagEnd + 1;
            qsizetype after = 0;
            if (const int level = lastOpen < 0 ? 0 : closedLevel(lastOpen, &after); level > 0) {
                close(level, lastOpen);
                continue;
            }
            if (m_data[tagEnd - 1] == '/' && tagEnd - 1 >= nameEnd) {
                selfClosingChild(QByteArrayView(m_data + nameEnd, tagEnd - 1 - nameEnd));
                continue;
            }
            push(QByteArrayView(m_data + nameEnd, tagEnd - nameEnd), tagEnd + 1);
            at = straightContent(at);
        }
        unwind(0, m_size);
    }

private:
    static constexpr int kMaxDepth = 3;

    struct Level {
        QByteArrayView name;
        qsizetype contentStart = 0;
        ChildElements children;
        bool childRead = false;

        bool reading() const { return !children.name.isEmpty() && !(children.firstOnly && childRead); }
    };

    // Classes of a byte, looked up once: tags are most of the part, and their names are scanned at
    // every "<".
    enum : unsigned char { kSpace = 1, kNameStart = 2, kNameChar = 4 };
    static constexpr std::array<unsigned char, 256> kClasses = [] {
        std::array<unsigned char, 256> classes{};
        for (unsigned c : {' ', '\t', '\n', '\r'})
            classes[c] = kSpace;
        for (unsigned c = 0; c < 256; ++c) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
                classes[c] = kNameStart | kNameChar;
            else if ((c >= '0' && c <= '9') || c == '.' || c == '-')
                classes[c] = kNameChar;
        }
        return classes;
    }();

    static bool is(char c, unsigned char kind) {
        return (kClasses[static_cast<unsigned char>(c)] & kind) != 0;
    }
    static bool isSpace(char c) { return is(c, kSpace); }

    // Markup characters lie a few bytes apart, where a plain loop beats a library call.
    qsizetype find(char c, qsizetype from, qsizetype end) const {
        for (qsizetype at = from; at < end; ++at) {
            if (m_data[at] == c)
                return at;
        }
        return -1;
    }

    qsizetype nameEndFrom(qsizetype at) const {
        while (at < m_size && is(m_data[at], kNameChar))
            ++at;
        return at;
    }

    // The local name of a tag whose name starts at `at` (past a namespace prefix), found in one
    // scan: tags are most of the part.
    Q_ALWAYS_INLINE std::pair<qsizetype, qsizetype> tagName(qsizetype at) const {
        if (at >= m_size || !is(m_data[at], kNameStart))
            return {at, nameEndFrom(at)};
        const qsizetype end = nameEndFrom(at + 1);
        if (end < m_size && m_data[end] == ':')
            return {end + 1, nameEndFrom(end + 1)};
        return {at, end};
    }

    static bool same(QByteArrayView a, const char* b, qsizetype size) {
        return ExcelXml::sameBytes(a, QByteArrayView(b, size));
    }

    // The end of the name when an opening tag of it starts its name at `at`, else -1; within
    // `end`, the end of the stretch being read.
    qsizetype openingName(qsizetype at, QByteArrayView name, qsizetype end) const {
        const auto [start, nameEnd] = tagName(at);
        if (nameEnd >= end || !same(name, m_data + start, nameEnd - start))
            return -1;
        const char next = m_data[nameEnd];
        return isSpace(next) || next == '>' || next == '/' ? nameEnd : -1;
    }
    qsizetype openingName(qsizetype at, QByteArrayView name) const { return openingName(at, name, m_size); }

    qsizetype startTagEnd(qsizetype from, qsizetype* lastOpen) const {
        for (qsizetype at = from; at < m_size; ++at) {
            const char c = m_data[at];
            if (c == '>')
                return at;
            if (c == '<')
                *lastOpen = at;
        }
        return -1;
    }

    // The open level that a closing tag at `open` ends, or 0.
    int closedLevel(qsizetype open, qsizetype* after) const {
        if (open + 1 >= m_size || m_data[open + 1] != '/')
            return 0;
        const auto [start, nameEnd] = tagName(open + 2);
        qsizetype end = nameEnd;
        while (end < m_size && isSpace(m_data[end]))
            ++end;
        if (end >= m_size || m_data[end] != '>')
            return 0;
        for (int level = m_depth; level > 0; --level) {
            if (same(m_levels[size_t(level)].name, m_data + start, nameEnd - start)) {
                *after = end + 1;
                return level;
            }
        }
        return 0;
    }

    // Where the name of an opening tag of `name`, without prefix, ends when one starts at `at`; -1
    // otherwise.
    qsizetype plainOpening(qsizetype at, QByteArrayView name) const {
        const qsizetype nameEnd = at + 1 + name.size();
        if (nameEnd >= m_size || m_data[at] != '<' || !same(name, m_data + at + 1, name.size()))
            return -1;
        const char next = m_data[nameEnd];
        return isSpace(next) || next == '>' ? nameEnd : -1;
    }

    // Whether "</name>" starts at `at`.
    Q_ALWAYS_INLINE bool plainClosing(qsizetype at, QByteArrayView name) const {
        return at + name.size() + 3 <= m_size && m_data[at] == '<' && m_data[at + 1] == '/' &&
               same(name, m_data + at + 2, name.size()) && m_data[at + 2 + name.size()] == '>';
    }

    // The commonest content of the element just opened, read straight: one child holding text
    // alone, maybe inside a wrapper without attributes, then the element's end ("<is><t>…</t></is>
    // </c>", "<v>…</v></c>", "<t>…</t></si>"). The bytes are checked first, then the same steps as
    // the general loop's are taken; when they differ nothing is taken. Returns where to go on.
    qsizetype straightContent(qsizetype at) {
        const Level& level = m_levels[size_t(m_depth)];
        if (!level.reading())
            return at;
        const QByteArrayView child = level.children.name;
        QByteArrayView wrapper;
        qsizetype nameEnd = plainOpening(at, child);
        if (nameEnd < 0) {
            if (at + 1 >= m_size || m_data[at] != '<' || !is(m_data[at + 1], kNameStart))
                return at;
            const qsizetype wrapperEnd = nameEndFrom(at + 2);
            if (wrapperEnd >= m_size || m_data[wrapperEnd] != '>')
                return at;
            wrapper = QByteArrayView(m_data + at + 1, wrapperEnd - at - 1);
            // Its closing tag must end no open element.
            for (int depth = m_depth; depth > 0; --depth) {
                if (same(m_levels[size_t(depth)].name, wrapper.data(), wrapper.size()))
                    return at;
            }
            nameEnd = plainOpening(wrapperEnd + 1, child);
            if (nameEnd < 0)
                return at;
        }
        qsizetype tagEnd = nameEnd;
        while (tagEnd < m_size && m_data[tagEnd] != '>' && m_data[tagEnd] != '<')
            ++tagEnd;
        if (tagEnd >= m_size || m_data[tagEnd] != '>' || m_data[tagEnd - 1] == '/')
            return at;
        const qsizetype textEnd = find('<', tagEnd + 1, m_size);
        if (textEnd < 0 || !plainClosing(textEnd, child))
            return at;
        qsizetype end = textEnd + 3 + child.size();
        if (!wrapper.isEmpty()) {
            if (!plainClosing(end, wrapper))
                return at;
            end += 3 + wrapper.size();
        }
        const QByteArrayView name = level.name;
        if (!plainClosing(end, name))
            return at;
        const int depth = m_depth;
        push(QByteArrayView(m_data + nameEnd, tagEnd - nameEnd), tagEnd + 1);
        close(depth + 1, textEnd);
        close(depth, end);
        return end + 3 + name.size();
    }

    void push(QByteArrayView attributes, qsizetype contentStart) {
        const QByteArrayView name = m_levels[size_t(m_depth)].children.name;
        Level& level = m_levels[size_t(++m_depth)];
        level.name = name;
        level.contentStart = contentStart;
        level.childRead = false;
        const ChildElements children = m_visitor.open(m_depth, attributes);
        level.children = m_depth < kMaxDepth ? children : ChildElements{};
    }

    void selfClosingChild(QByteArrayView attributes) {
        m_visitor.open(m_depth + 1, attributes);
        m_visitor.close(m_depth + 1, {});
        m_levels[size_t(m_depth)].childRead = true;
    }

    void close(int level, qsizetype at) {
        if (level < m_depth)
            unwind(level, at);
        const Level& closed = m_levels[size_t(level)];
        m_visitor.close(level, QByteArrayView(m_data + closed.contentStart, at - closed.contentStart));
        m_depth = level - 1;
        m_levels[size_t(m_depth)].childRead = true;
    }

    // The levels below `level` have no closing tag before `end`, where its stretch ends: they are
    // dropped, and after the first of them only self-closing children of `level` count.
    void unwind(int level, qsizetype end) {
        if (m_depth <= level)
            return;
        qsizetype at = m_levels[size_t(level + 1)].contentStart;
        m_depth = level;
        const Level& parent = m_levels[size_t(level)];
        while (parent.reading()) {
            const qsizetype open = find('<', at, end);
            if (open < 0)
                return;
            const qsizetype nameEnd = openingName(open + 1, parent.children.name, end);
            if (nameEnd < 0) {
                at = open + 1;
                continue;
            }
            const qsizetype tagEnd = find('>', nameEnd, end);
            if (tagEnd < 0)
                return;
            at = tagEnd + 1;
            if (m_data[tagEnd - 1] == '/' && tagEnd - 1 >= nameEnd)
                selfClosingChild(QByteArrayView(m_data + nameEnd, tagEnd - 1 - nameEnd));
        }
    }

    const char* m_data;
    qsizetype m_size;
    Visitor& m_visitor;
    std::array<Level, kMaxDepth + 1> m_levels{};
    int m_depth = 0;
};

// The decoded "t" texts joined.
QString joinedTexts(const std::vector<QByteArrayView>& texts) {
    QString text;
    for (const QByteArrayView part : texts) {
        if (text.isEmpty())
            text = ExcelXml::stringText(part);
        else
            text += ExcelXml::stringText(part);
    }
    return text;
}

// Rows, their cells, and the cells' values or inline texts. A row is kept, and its refusal
// thrown, only once its closing tag is found.
class SheetRows {
public:
    SheetRows(const QStringList& shared, ExcelSheet::Budget& budget) : m_shared(shared), m_budget(budget) {}

    ChildElements open(int depth, QByteArrayView attributes) {
        if (depth == 1) {
            m_row = QStringList();
            // The rows of a sheet tend to have one width.
            m_row.reserve(m_rows.isEmpty() ? 0 : m_rows.constLast().size());
            m_pending = m_budget;
            m_failure = nullptr;
            m_charged = 1;
            attempt([&] { charge(1); });
            return {"c", false};
        }
        if (depth == 2) {
            // Cells without a reference tend to repeat the attributes of the cell before.
            if (!m_cellAttributesRead || attributes.size() != m_cellAttributes.size() ||
                (!attributes.isEmpty() &&
                 std::memcmp(attributes.data(), m_cellAttributes.data(), size_t(attributes.size())) != 0)) {
                std::array<QByteArrayView, 2> values;
                ExcelXml::attrs(attributes, kCellAttributes, values);
                m_type = values[0];
                m_reference = values[1];
                // A comparison of known length, which the compiler unrolls.
                m_inline =
                    m_type.size() == kInlineString.size() &&
                    std::memcmp(m_type.data(), kInlineString.data(), size_t(kInlineString.size())) == 0;
                m_cellAttributes = attributes;
                m_cellAttributesRead = true;
            }
            m_texts.clear();
            m_hasValue = false;
            return m_inline ? ChildElements{"t", false} : ChildElements{"v", true};
        }
        return {};
    }

    void close(int depth, QByteArrayView content) {
        if (depth == 3) {
            if (m_inline)
                m_texts.push_back(content);
            else if (!m_hasValue) {
                m_value = content;
                m_hasValue = true;
            }
        } else if (depth == 2) {
            if (!m_failure)
                attempt([&] { addCell(); });
        } else if (depth == 1) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            m_budget = m_pending;
            m_rows.append(std::move(m_row));
        }
    }

    QList<QStringList> take() { return std::move(m_rows); }

private:
    template <typename Step> void attempt(Step step) {
        try {
            step();
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    void charge(qsizetype cells) {
        m_pending.cells += cells;
        if (m_pending.cells > kMaxWorkbookCells)
            sheetTooLarge();
    }

    void addCell() {
        const qsizetype width = m_row.size();
        const qsizetype column = m_reference.isEmpty() ? width : ExcelXml::columnIndex(m_reference);
        if (column > ExcelXml::kMaxColumn || m_rows.size() >= ExcelSheet::kMaxSheetRows)
            sheetTooLarge();
        if (column >= width && column + 1 > m_charged) {
            charge(column + 1 - m_charged);
            m_charged = column + 1;
        }
        m_column = column;
        QString text = value();
        m_pending.characters += text.size();
        if (m_pending.characters > kMaxWorkbookCharacters)
            sheetTooLarge();
        // Cells mostly come in column order, each one past the last.
        if (column == width) {
            m_row.append(std::move(text));
            return;
        }
        if (column > width)
            m_row.resize(column + 1);
        m_row[column] = std::move(text);
    }

    QString value() {
        if (m_inline)
            return m_texts.size() == 1 ? decoded(m_texts.front(), true) : joinedTexts(m_texts);
        if (ExcelXml::sameBytes(m_type, "s")) {
            bool ok = false;
            const qlonglong index = m_hasValue ? m_value.trimmed().toLongLong(&ok) : -1;
            return ok && index >= 0 && index < m_shared.size() ? m_shared.at(index) : QString();
        }
        if (ExcelXml::sameBytes(m_type, "b"))
            return m_hasValue && ExcelXml::sameBytes(m_value, "1") ? QStringLiteral("S") : QString();
        // A formula's text result is written as string cells are; numbers and errors are not.
        return m_hasValue ? decoded(m_value, ExcelXml::sameBytes(m_type, "str")) : QString();
    }

    // The text of the cell's bytes. A column tends to repeat its value from row to row (family, tax,
    // flags), and the text decoded for the same bytes in the column before is shared, not copied.
    QString decoded(QByteArrayView raw, bool stringCell) {
        if (raw.isEmpty())
            return ExcelXml::xmlText(raw);
        if (size_t(m_column) >= m_lastDecoded.size())
            m_lastDecoded.resize(size_t(m_column) + 1);
        Decoded& last = m_lastDecoded[size_t(m_column)];
        if (last.stringCell != stringCell || !ExcelXml::sameBytes(last.raw, raw)) {
            last.text = stringCell ? ExcelXml::stringText(raw) : ExcelXml::xmlText(raw);
            last.raw = raw;
            last.stringCell = stringCell;
        }
        return last.text;
    }

    const QStringList& m_shared;
    ExcelSheet::Budget& m_budget;
    QList<QStringList> m_rows;
    // The row being read, and the budget as it would stand once the row is kept.
    QStringList m_row;
    ExcelSheet::Budget m_pending;
    qsizetype m_charged = 0;
    std::exception_ptr m_failure;
    // The cell being read.
    QByteArrayView m_cellAttributes;
    bool m_cellAttributesRead = false;
    QByteArrayView m_type;
    QByteArrayView m_reference;
    bool m_inline = false;
    std::vector<QByteArrayView> m_texts;
    QByteArrayView m_value;
    bool m_hasValue = false;
    qsizetype m_column = 0;
    struct Decoded {
        QByteArrayView raw;
        bool stringCell = false;
        QString text;
    };
    // By column, the last bytes decoded there and their text.
    std::vector<Decoded> m_lastDecoded;
};

class SharedStrings {
public:
    ChildElements open(int depth, QByteArrayView) {
        if (depth == 1)
            m_texts.clear();
        return depth == 1 ? ChildElements{"t", false} : ChildElements{};
    }

    void close(int depth, QByteArrayView content) {
        if (depth == 2)
            m_texts.push_back(content);
        else
            m_strings.append(joinedTexts(m_texts));
    }

    QStringList take() { return std::move(m_strings); }

private:
    std::vector<QByteArrayView> m_texts;
    QStringList m_strings;
};

} // namespace

QList<QStringList> ExcelSheet::rows(QByteArrayView xml, const QStringList& shared, Budget& budget) {
    SheetRows rows(shared, budget);
    NestedElements<SheetRows>(xml, rows).read({"row", false});
    return rows.take();
}

QStringList ExcelSheet::sharedStrings(QByteArrayView xml) {
    SharedStrings strings;
    NestedElements<SharedStrings>(xml, strings).read({"si", false});
    return strings.take();
}

} // namespace norvan
