#include "services/import/excel_elements.h"

#include <algorithm>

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

ExcelTags::ExcelTags(QByteArrayView xml, std::initializer_list<QByteArrayView> names)
    : m_xml(xml), m_names(names), m_openings(m_names.size()), m_closings(m_names.size()),
      m_openingHints(m_names.size()), m_closingHints(m_names.size()) {
    const char* const data = xml.data();
    const qsizetype size = xml.size();
    for (qsizetype at = find(xml, '<', 0); at >= 0; at = find(xml, '<', at + 1)) {
        const bool closing = at + 1 < size && data[at + 1] == '/';
        const qsizetype start = localName(xml, at + (closing ? 2 : 1));
        qsizetype end = start;
        while (end < size && isNameChar(data[end]))
            ++end;
        const QByteArrayView name(data + start, end - start);
        const int index = nameIndex(name);
        if (index < 0)
            continue;
        if (!closing) {
            if (end < size && (isSpace(data[end]) || data[end] == '>' || data[end] == '/'))
                m_openings[index].push_back({at, end});
            continue;
        }
        while (end < size && isSpace(data[end]))
            ++end;
        if (end < size && data[end] == '>')
            m_closings[index].push_back({at, end + 1});
    }
}

int ExcelTags::nameIndex(QByteArrayView name) const {
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        // By hand: a library call per tag costs more than the few letters compared.
        const QByteArrayView known = m_names.at(i);
        if (known.size() != name.size())
            continue;
        qsizetype at = 0;
        while (at < name.size() && known[at] == name[at])
            ++at;
        if (at == name.size())
            return int(i);
    }
    return -1;
}

namespace {

// The first tag at or after `at`. Lookups go forward through the part (the cells of one row after
// another), so the search gallops from where the last one ended rather than bisecting the whole part.
template <typename Tag> qsizetype firstFrom(const std::vector<Tag>& tags, qsizetype at, qsizetype& hint) {
    const auto size = qsizetype(tags.size());
    qsizetype low = hint <= size && (hint == 0 || tags[size_t(hint - 1)].at < at) ? hint : 0;
    qsizetype high = low;
    for (qsizetype step = 1; high < size && tags[size_t(high)].at < at; step *= 2) {
        low = high + 1;
        high = low + step;
    }
    high = std::min(high, size);
    hint = std::lower_bound(tags.begin() + low, tags.begin() + high, at,
                            [](const Tag& tag, qsizetype from) { return tag.at < from; }) -
           tags.begin();
    return hint;
}

} // namespace

qsizetype ExcelTags::firstOpening(int name, qsizetype at) const {
    return firstFrom(m_openings.at(name), at, m_openingHints[name]);
}

qsizetype ExcelTags::firstClosing(int name, qsizetype at) const {
    return firstFrom(m_closings.at(name), at, m_closingHints[name]);
}

ExcelElements::ExcelElements(const ExcelTags& tags, QByteArrayView within, QByteArrayView name)
    : m_xml(within), m_name(name), m_tags(&tags), m_nameIndex(tags.nameIndex(name)),
      m_offset(within.isEmpty() ? 0 : within.data() - tags.xml().data()) {
    Q_ASSERT(m_nameIndex >= 0 && m_offset >= 0 && m_offset + within.size() <= tags.xml().size());
    m_opening = tags.firstOpening(m_nameIndex, m_offset);
    m_closing = tags.firstClosing(m_nameIndex, m_offset);
}

// Where the element name ends when one, optionally prefixed, starts at `at`; -1 otherwise.
qsizetype ExcelElements::nameEnd(qsizetype at) const {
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
            if (end < m_xml.size() && m_xml[end] == '>') {
                *after = end + 1;
                return open;
            }
        }
        from = open + 2;
    }
}

std::optional<ExcelElement> ExcelElements::next() {
    if (m_tags)
        return nextTagged();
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
        if (m_xml[close - 1] == '/' && close - 1 >= end)
            return ExcelElement{m_xml.sliced(end, close - 1 - end), {}};
        if (!m_closingTagsLeft)
            continue;
        qsizetype after = 0;
        const qsizetype closing = closingTag(close + 1, &after);
        if (closing < 0) {
            m_closingTagsLeft = false;
            continue;
        }
        m_at = after;
        return ExcelElement{m_xml.sliced(end, close - end), m_xml.sliced(close + 1, closing - close - 1)};
    }
}

// The same steps as the scan above, taking the tags' positions instead of looking at every "<".
std::optional<ExcelElement> ExcelElements::nextTagged() {
    const auto& openings = m_tags->openings(m_nameIndex);
    const auto& closings = m_tags->closings(m_nameIndex);
    const auto openingCount = qsizetype(openings.size());
    const auto closingCount = qsizetype(closings.size());
    const qsizetype end = m_offset + m_xml.size();
    while (true) {
        while (m_opening < openingCount && openings[size_t(m_opening)].at < m_offset + m_at)
            ++m_opening;
        if (m_opening == openingCount || openings[size_t(m_opening)].at >= end)
            return std::nullopt;
        const qsizetype nameEnd = openings[size_t(m_opening++)].nameEnd - m_offset;
        const qsizetype close = find(m_xml, '>', nameEnd);
        if (close < 0)
            return std::nullopt;
        m_at = close + 1;
        if (m_xml[close - 1] == '/' && close - 1 >= nameEnd)
            return ExcelElement{m_xml.sliced(nameEnd, close - 1 - nameEnd), {}};
        if (!m_closingTagsLeft)
            continue;
        while (m_closing < closingCount && closings[size_t(m_closing)].at < m_offset + m_at)
            ++m_closing;
        if (m_closing == closingCount || closings[size_t(m_closing)].at >= end) {
            m_closingTagsLeft = false;
            continue;
        }
        const ExcelTags::Closing& closing = closings[size_t(m_closing)];
        m_at = closing.after - m_offset;
        return ExcelElement{m_xml.sliced(nameEnd, close - nameEnd),
                            m_xml.sliced(close + 1, closing.at - m_offset - close - 1)};
    }
}

} // namespace norvan
