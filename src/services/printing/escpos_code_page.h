#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace norvan {

// A single-byte character table of a receipt printer: the upper half (bytes 0x80 to 0xFF) of one
// of the shared code pages, with the number the printer knows it by (ESC t n).
struct EscPosCodePage {
    QString id;
    QString label;
    int number = 0;
    QHash<char32_t, unsigned char> table; // characters of the upper half to their byte

    // The byte of a character above 127, or none when the page lacks it.
    std::optional<unsigned char> byteOf(char32_t character) const {
        const auto it = table.constFind(character);
        return it == table.constEnd() ? std::nullopt : std::optional<unsigned char>(*it);
    }

    // "cp858", "cp850" and "wpc1252", in that order.
    static const QList<EscPosCodePage>& all();
    // The page of an id; any other id, empty included, means "cp858".
    static const EscPosCodePage& of(const QString& id);
};

} // namespace norvan
