/*
 * Turns the process's arguments, from argv or from a list of UTF-8 strings, into QStrings and
 * tells from them whether the keyboard guard is wanted.
 */
#include "runner/host_arguments.h"

#include <QStringDecoder>

namespace norvan {
namespace {

QString strictUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Malformed UTF-8 becomes an empty string, not a dropped argument, so the others keep their
    // positions.
    return decoder.hasError() ? QString() : text;
}

} // namespace

QStringList argumentsFromCommandLine(int argc, const char* const* argv) {
    QStringList arguments;
    // Starts at 1 to leave out the program's name; argumentsFromUtf8 takes its list whole.
    for (int i = 1; i < argc; ++i)
        arguments.append(strictUtf8(QByteArrayView(argv[i])));
    return arguments;
}

QStringList argumentsFromUtf8(const std::vector<std::string>& arguments) {
    QStringList converted;
    for (const std::string& argument : arguments)
        converted.append(strictUtf8(QByteArrayView(argument.data(), qsizetype(argument.size()))));
    return converted;
}

bool keyboardGuardWanted(const QStringList& arguments) {
    return !arguments.contains(QLatin1String(touchKeyboardSwitch), Qt::CaseSensitive);
}

} // namespace norvan
