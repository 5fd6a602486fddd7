#pragma once

#include <QString>
#include <optional>

namespace norvan {

// The price keypad of an article sold without a fixed price, without widgets: the unit price as
// typed, what each key does and the texts shown.
class AskPriceModel {
public:
    static constexpr qint64 kMaxCents = 10'000'000;

    AskPriceModel(QString name, qint64 units) : m_name(std::move(name)), m_units(units) {}

    const QString& entry() const { return m_entry; }
    // The typed amount when it lies from 1 cent to 100.000,00 €.
    std::optional<qint64> amount() const;
    bool accepted() const { return m_accepted; }

    QString title() const { return QStringLiteral("Precio de ") + m_name; }
    QString prompt() const;
    QString display() const;
    QString totalLine() const; // empty: no line
    QString acceptLabel() const;

    // "0".."9", ",", "C" and "⌫".
    void key(const QString& key);
    // The price the first time there is one to give; nothing afterwards, so a double Enter adds once.
    std::optional<qint64> accept();

private:
    QString m_name;
    qint64 m_units;
    QString m_entry;
    bool m_accepted = false;
};

} // namespace norvan
