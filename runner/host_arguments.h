#pragma once

#include <QStringList>
#include <string>
#include <vector>

namespace norvan {

// The host's one switch: with it the Windows touch keyboard may open by itself.
inline constexpr char touchKeyboardSwitch[] = "--teclado-windows-automatico";

// The command line without the program name, in order. An argument that is not valid UTF-8
// becomes the empty text in its place.
QStringList argumentsFromCommandLine(int argc, const char* const* argv);
QStringList argumentsFromUtf8(const std::vector<std::string>& arguments);

// True unless one argument is exactly the switch (same case, no value after it).
bool keyboardGuardWanted(const QStringList& arguments);

} // namespace norvan
