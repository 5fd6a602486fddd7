#pragma once

#include <QSizeF>
#include <QString>
#include <optional>

namespace norvan {

// The exact width and height of a floor drawing as typed on a keypad, without widgets. The first
// digit after opening or after choosing a field replaces that field's text.
class FloorDimensionsEntry {
public:
    static constexpr int minimum = 16;
    static constexpr int maximum = 1200;
    static constexpr int maxLength = 4;

    FloorDimensionsEntry(qint64 width, qint64 height);

    const QString& value(int field) const { return m_values[field]; }
    int active() const { return m_active; }
    bool valid() const;
    // "Ancho\n140 px"; "—" for an empty field.
    QString fieldText(int field) const;
    QString activeLine() const;

    void choose(int field);
    // "0" … "9", "C" or "⌫".
    void edit(const QString& key);
    // The size when both values are valid.
    std::optional<QSizeF> accept() const;

private:
    QString m_values[2];
    int m_active = 0;
    bool m_replaceNext = true;
};

} // namespace norvan
