#pragma once

#include <QByteArray>
#include <QString>
#include <initializer_list>

// Byte vectors for ESC/POS expectations, compared as readable hexadecimal.
namespace norvan::test {

inline QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

inline QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

} // namespace norvan::test
