#include "os/win32/data_protection_win.h"

#include <windows.h>

#include <dpapi.h>
#include <vector>

namespace norvan::win32 {

namespace {

bool run(bool protecting, const char* data, std::size_t length, std::string& output) {
    if (length > 0xFFFFFFFFu)
        return false;
    // The service takes a writable blob; its own copy of the input is released on every path. It
    // refuses a null data pointer even for no data, so an empty input still points at a byte.
    std::vector<BYTE> input(data, data + length);
    BYTE none = 0;
    DATA_BLOB in{static_cast<DWORD>(length), input.empty() ? &none : input.data()};
    DATA_BLOB out{0, nullptr};
    const BOOL done =
        protecting
            ? CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
            : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    SecureZeroMemory(input.data(), input.size());
    if (!done)
        return false;
    output.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

} // namespace

bool protectForUser(const char* data, std::size_t length, std::string& output) {
    return run(true, data, length, output);
}

bool unprotectForUser(const char* data, std::size_t length, std::string& output) {
    return run(false, data, length, output);
}

} // namespace norvan::win32
