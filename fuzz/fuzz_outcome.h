#pragma once

#include "domain/pos_exception.h"
#include "services/import/import_read_error.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace norvan::fuzz {

// The input as bytes the readers may keep views of while they run.
inline QByteArray input(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A refusal is a correct outcome; any other exception escapes and stops the fuzzer.
template <typename Read> void expectTableOrRefusal(Read&& read) {
    try {
        read();
    } catch (const PosException&) {
    } catch (const ImportReadError&) {
    }
}

} // namespace norvan::fuzz
