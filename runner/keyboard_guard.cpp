/*
 * Outside Windows, sets the environment variable from which Qt picks its input context and later
 * reads it back, so the answer reflects the environment rather than a remembered flag.
 */
#include "runner/keyboard_guard.h"

#include <QByteArray>
#include <QtGlobal>

namespace norvan {
namespace {

constexpr char inputModuleVariable[] = "QT_IM_MODULE";
constexpr char composeModule[] = "compose";

} // namespace

void pinInputContext(bool guardWanted) {
#ifdef Q_OS_WIN
    Q_UNUSED(guardWanted);
#else
    if (guardWanted)
        qputenv(inputModuleVariable, composeModule);
#endif
}

bool inputContextPinned() {
#ifdef Q_OS_WIN
    return false;
#else
    return qgetenv(inputModuleVariable) == composeModule;
#endif
}

} // namespace norvan
