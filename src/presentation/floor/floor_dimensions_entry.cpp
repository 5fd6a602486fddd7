/*
 * Keeps the two sizes as typed text and turns them into numbers only when asked. Keys reach the
 * field picked by choose through edit, and accept yields a size only if both texts read as
 * integers from 16 to 1200.
 */
#include "presentation/floor/floor_dimensions_entry.h"

namespace norvan {
namespace {

std::optional<int> dimensionValue(const QString& text) {
    bool read = false;
    const int value = text.toInt(&read);
    return read ? std::optional<int>(value) : std::nullopt;
}

} // namespace

FloorDimensionsEntry::FloorDimensionsEntry(qint64 width, qint64 height)
    : m_values{QString::number(width), QString::number(height)} {}

bool FloorDimensionsEntry::valid() const {
    for (const QString& text : m_values) {
        // An empty field doesn't read as a number, so it is invalid, not zero.
        const std::optional<int> value = dimensionValue(text);
        if (!value || *value < minimum || *value > maximum)
            return false;
    }
    return true;
}

QString FloorDimensionsEntry::fieldText(int field) const {
    const QString& text = m_values[field];
    return (field == 0 ? QStringLiteral("Ancho") : QStringLiteral("Alto")) + QLatin1Char('\n') +
           (text.isEmpty() ? QStringLiteral("—") : text) + QStringLiteral(" px");
}

QString FloorDimensionsEntry::activeLine() const {
    return QStringLiteral("Escribiendo en: ") +
           (m_active == 0 ? QStringLiteral("Ancho") : QStringLiteral("Alto"));
}

void FloorDimensionsEntry::choose(int field) {
    // Anything but 0 counts as 1, which keeps m_active a valid index into m_values.
    m_active = field == 0 ? 0 : 1;
    m_replaceNext = true;
}

void FloorDimensionsEntry::edit(const QString& key) {
    QString& text = m_values[m_active];
    if (key == QStringLiteral("C")) {
        text.clear();
    } else if (key == QStringLiteral("⌫")) {
        text.chop(1);
    } else if (key.size() == 1 && key[0] >= QLatin1Char('0') && key[0] <= QLatin1Char('9')) {
        // With 140 shown, a first 9 gives 9. After ⌫ the flag is off, so 140 becomes 14 and then
        // 149.
        if (m_replaceNext)
            text.clear();
        if (text.size() < maxLength)
            text += key;
    }
    m_replaceNext = false;
}

std::optional<QSizeF> FloorDimensionsEntry::accept() const {
    if (!valid())
        return std::nullopt;
    return QSizeF(*dimensionValue(m_values[0]), *dimensionValue(m_values[1]));
}

} // namespace norvan
