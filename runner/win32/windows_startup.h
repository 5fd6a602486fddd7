#pragma once

// No Qt and no <windows.h> here: main.cpp includes this header on Windows.

#include <string>
#include <vector>

namespace norvan::win32 {

// A program started from a console writes to it; one started under a debugger gets its own.
void attachConsole();

// The process command line without the program name, split by the Windows rules, each argument
// in UTF-8 (empty where it is not valid UTF-16). A line that cannot be split gives no arguments.
std::vector<std::string> collectArguments();
std::string wideToUtf8(const wchar_t* text);

// The main thread as a single-threaded COM apartment, for as long as the object lives.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_initialised;
};

} // namespace norvan::win32
