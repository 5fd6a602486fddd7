/*
 * Scans XML bytes forward for the elements of one name, without building a tree. Each call of
 * next() resumes at m_at, matches an opening tag through nameEnd(), pairs it with the closing tag
 * that closingTag() finds, and moves past the element. The results are views into the scanned
 * bytes, which must stay alive while they are used.
 */
#include "services/import/excel_elements.h"

namespace norvan {

namespace {

bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next position of c at or after from, or -1. Markup characters lie a few bytes apart, where
// a plain loop beats a library call.
qsizetype find(QByteArrayView text, char c, qsizetype from) {
    const char* const data = text.data();
    for (qsizetype at = from; at < text.size(); ++at) {
        if (data[at] == c)
            return at;
    }
    return -1;
}

// Where the name of a tag whose text starts at `at` begins, past a namespace prefix.
qsizetype localName(QByteArrayView xml, qsizetype at) {
    const qsizetype size = xml.size();
    if (at < size && isNameStart(xml[at])) {
        qsizetype end = at + 1;
        while (end < size && isNameChar(xml[end]))
            ++end;
        if (end < size && xml[end] == ':')
            at = end + 1;
    }
    return at;
}

} // namespace

// Where the element name ends when one, optionally prefixed, starts at `at`; -1 otherwise.
qsizetype ExcelElements::nameEnd(qsizetype at) const {
    // Only the name's own characters are compared: looking for "c" also succeeds at "<col", so
    // callers must check the character that follows.
    at = localName(m_xml, at);
    const qsizetype size = m_xml.size();
    if (at + m_name.size() > size)
        return -1;
    for (qsizetype i = 0; i < m_name.size(); ++i) {
        if (m_xml[at + i] != m_name[i])
            return -1;
    }
    return at + m_name.size();
}

qsizetype ExcelElements::closingTag(qsizetype from, qsizetype* after) const {
    while (true) {
        const qsizetype open = find(m_xml, '<', from);
        if (open < 0)
            return -1;
        if (open + 1 >= m_xml.size() || m_xml[open + 1] != '/') {
            from = open + 1;
            continue;
        }
        qsizetype end = nameEnd(open + 2);
        if (end >= 0) {
            while (end < m_xml.size() && isSpace(m_xml[end]))
                ++end;
            // Only white space may stand between name and ">", so "</rows>" does not close "row".
            // `after` is written on success alone.
            if (end < m_xml.size() && m_xml[end] == '>') {
                *after = end + 1;
                return open;
            }
        }
        from = open + 2;
    }
}

std::optional<ExcelElement> ExcelElements::next() {
    while (true) {
        const qsizetype open = find(m_xml, '<', m_at);
        if (open < 0)
            return std::nullopt;
        const qsizetype end = nameEnd(open + 1);
        if (end < 0 || end >= m_xml.size() ||
            !(isSpace(m_xml[end]) || m_xml[end] == '>' || m_xml[end] == '/')) {
            m_at = open + 1;
            continue;
        }
        const qsizetype close = find(m_xml, '>', end);
        if (close < 0)
            return std::nullopt;
        m_at = close + 1;
        // In "<c/>" the slash sits right at `end`, so the attributes are empty. The content is a
        // null view, unlike that of "<c></c>", which is empty but not null.
        if (m_xml[close - 1] == '/' && close - 1 >= end)
            return ExcelElement{m_xml.sliced(end, close - 1 - end), {}};
        if (!m_closingTagsLeft)
            continue;
        qsizetype after = 0;
        const qsizetype closing = closingTag(close + 1, &after);
        if (closing < 0) {
            // A search that fails here would fail from any later position too, so the flag spares
            // a scan to the end for each further opening tag. m_at already stands after this start
            // tag, so self-closing elements behind it are still found.
            m_closingTagsLeft = false;
            continue;
        }
        m_at = after;
        // For "<c r="A1">x</c>" from position 0, end is 2, close 9 and closing 11: the attributes
        // are the 7 bytes from 2, with their leading space, and the content is the single byte at
        // 10.
        return ExcelElement{m_xml.sliced(end, close - end), m_xml.sliced(close + 1, closing - close - 1)};
    }
}

} // namespace norvan
