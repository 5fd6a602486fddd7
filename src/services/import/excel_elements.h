#pragma once

#include <QByteArrayView>
#include <optional>

namespace norvan {

// One element found in workbook XML: the text of its start tag after the name, and its content.
struct ExcelElement {
    QByteArrayView attributes;
    QByteArrayView content;
};

// The elements of one name (with any namespace prefix) in document order, found by a linear scan
// instead of a parsed tree: each opening tag takes the first closing tag after it, and once no
// closing tag remains only self-closing tags still count.
class ExcelElements {
public:
    ExcelElements(QByteArrayView xml, QByteArrayView name) : m_xml(xml), m_name(name) {}

    std::optional<ExcelElement> next();

private:
    qsizetype nameEnd(qsizetype at) const;
    qsizetype closingTag(qsizetype from, qsizetype* after) const;

    QByteArrayView m_xml;
    QByteArrayView m_name;
    qsizetype m_at = 0;
    bool m_closingTagsLeft = true;
};

} // namespace norvan
