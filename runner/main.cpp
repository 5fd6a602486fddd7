#include "app/app_entry.h"
#include "runner/host_arguments.h"
#include "runner/keyboard_guard.h"
#include "runner/terminal_host_window.h"

#include <QApplication>

#ifdef Q_OS_WIN
#include "runner/win32/windows_startup.h"
#endif

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    // Windows' own UTF-16 command line is read instead: argv is in the ANSI code page.
    Q_UNUSED(argc);
    norvan::win32::attachConsole();
    norvan::win32::ComApartment com;
    const QStringList arguments = norvan::argumentsFromUtf8(norvan::win32::collectArguments());
#else
    const QStringList arguments = norvan::argumentsFromCommandLine(argc, argv);
#endif
    const bool guardWanted = norvan::keyboardGuardWanted(arguments);
    norvan::pinInputContext(guardWanted);
    // The command line belongs to the application: Qt is given none of it to interpret.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvan Vantela"));
    // The application's dialogs show the mark too.
    QApplication::setWindowIcon(norvan::hostWindowIcon());
    // Only the confirmed close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    norvan::TerminalHostWindow window(guardWanted);
    window.setWindowTitle(QStringLiteral("Norvan Vantela"));
    window.setGeometry(10, 10, 1366, 900);
    int startFailure = 1;
    const bool opened = window.open([&](norvan::HostChannels& channels, QWidget* hostWindow) {
        return norvan::startApplication(arguments, channels, hostWindow, &startFailure);
    });
    if (!opened)
        return startFailure;
    window.setQuitOnClose(true);
    return application.exec();
}
