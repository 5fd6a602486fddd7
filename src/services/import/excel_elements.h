#pragma once

#include <QByteArrayView>
#include <QList>
#include <initializer_list>
#include <optional>
#include <vector>

namespace norvan {

// One element found in workbook XML: the text of its start tag after the name, and its content.
struct ExcelElement {
    QByteArrayView attributes;
    QByteArrayView content;
};

// Where the tags of a few element names start in one part, found in one pass over it. Nested
// lookups (the cells of a row, the value of a cell) then step through these positions instead of
// scanning the same bytes again at every level.
class ExcelTags {
public:
    struct Opening {
        qsizetype at = 0;
        qsizetype nameEnd = 0;
    };
    struct Closing {
        qsizetype at = 0;
        qsizetype after = 0;
    };

    ExcelTags(QByteArrayView xml, std::initializer_list<QByteArrayView> names);

    QByteArrayView xml() const { return m_xml; }
    // The index of a name given to the constructor, or -1.
    int nameIndex(QByteArrayView name) const;
    const std::vector<Opening>& openings(int name) const { return m_openings.at(name); }
    const std::vector<Closing>& closings(int name) const { return m_closings.at(name); }
    // The index of the first opening or closing of the name at or after a position.
    qsizetype firstOpening(int name, qsizetype at) const;
    qsizetype firstClosing(int name, qsizetype at) const;

private:
    QByteArrayView m_xml;
    QList<QByteArrayView> m_names;
    QList<std::vector<Opening>> m_openings;
    QList<std::vector<Closing>> m_closings;
    // Where the last lookup of each name ended.
    mutable QList<qsizetype> m_openingHints;
    mutable QList<qsizetype> m_closingHints;
};

// The elements of one name (with any namespace prefix) in document order, found by a linear scan
// instead of a parsed tree: each opening tag takes the first closing tag after it, and once no
// closing tag remains only self-closing tags still count. Given the part's tags, a scan of a
// stretch of the part (which must end before a "<" or at the part's end) reads the same elements
// from them.
class ExcelElements {
public:
    ExcelElements(QByteArrayView xml, QByteArrayView name) : m_xml(xml), m_name(name) {}
    ExcelElements(const ExcelTags& tags, QByteArrayView within, QByteArrayView name);

    std::optional<ExcelElement> next();

private:
    qsizetype nameEnd(qsizetype at) const;
    qsizetype closingTag(qsizetype from, qsizetype* after) const;
    std::optional<ExcelElement> nextTagged();

    QByteArrayView m_xml;
    QByteArrayView m_name;
    qsizetype m_at = 0;
    bool m_closingTagsLeft = true;
    // With tags: where m_xml starts in the tagged part, and the next opening and closing to look at.
    const ExcelTags* m_tags = nullptr;
    int m_nameIndex = -1;
    qsizetype m_offset = 0;
    qsizetype m_opening = 0;
    qsizetype m_closing = 0;
};

} // namespace norvan
