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
