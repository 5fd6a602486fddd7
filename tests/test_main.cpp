#include <gmock/gmock.h>

#include <ctime>

#ifdef NORVAN_TEST_PINS_INPUT_CONTEXT
#include "runner/keyboard_guard.h"
#endif
#ifdef NORVAN_TEST_REGISTERS_DIALOGS
#include "presentation/dialogs/screen_dialogs.h"
#endif

#if NORVAN_TEST_APP == 2
#include <QApplication>
using TestApplication = QApplication;
#elif NORVAN_TEST_APP == 1
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORVAN_TEST_ASAN 1
#endif
#endif

#ifdef NORVAN_TEST_ASAN
// The sanitized build's options (as NORVAN_ASAN_OPTIONS and NORVAN_UBSAN_OPTIONS give ctest),
// also when a program runs alone or lists its tests for CMake while it is built. The symbolizer
// of the compiler's own version reads its line tables (scripts/setup installs it).
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:halt_on_error=1:external_symbolizer_path=/usr/lib/llvm-16/bin/llvm-symbolizer";
}
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
#endif

int main(int argc, char** argv) {
    // Business dates and copy names are local: every run sees the same zone.
    qputenv("TZ", "Europe/Madrid");
    tzset();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef NORVAN_TEST_PINS_INPUT_CONTEXT
    norvan::pinInputContext(true);
#endif
    TestApplication app(argc, argv);
#ifdef NORVAN_TEST_REGISTERS_DIALOGS
    // The window's prompts open the features' dialogs, as the program's start registers them.
    norvan::registerScreenDialogs();
#endif
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
