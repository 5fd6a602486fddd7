#include "app/app_entry.h"

#include "data/demo/demo_seed.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"

#include "app/boot_page.h"
#include "app/self_test_entry.h"
#include "presentation/calculator/calculator_overlay.h"
#include "presentation/dialogs/screen_dialogs.h"
#include "presentation/main/fixed_buttons_bar.h"
#include "presentation/main/pos_app.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"
#include "services/launch.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace norvan {
namespace {

// The window channel of the host as the window guard sees it.
class HostWindowChannel : public QObject, public WindowHost {
public:
    explicit HostWindowChannel(HostChannels& channels) : m_channels(channels) {}

    WindowReply call(const QString& method, const QVariant& arguments) override {
        const ChannelReply reply =
            m_channels.call(QString::fromLatin1(terminalWindowChannel), method, arguments);
        WindowReply answer;
        switch (reply.status) {
        case ChannelReply::Status::Success:
            answer.status = WindowReply::Status::success;
            break;
        case ChannelReply::Status::Error:
            answer.status = WindowReply::Status::error;
            break;
        case ChannelReply::Status::NotImplemented:
            answer.status = WindowReply::Status::missing;
            break;
        }
        answer.value = reply.value;
        answer.errorCode = reply.errorCode;
        answer.errorMessage = reply.errorMessage;
        return answer;
    }

private:
    HostChannels& m_channels;
};

// Spanish everywhere, Qt's own dialog texts included.
void useSpanish() {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// A new fictitious demo, opened like the terminal's own database; with `signIn` its owner is
// signed in. The path and the owner's PIN go to standard output for whoever gives the demo.
BootAttempts::Opener demoOpener(bool signIn) {
    return [signIn](CopyProgress progress) -> QCoro::Task<BootOutcome> {
        BootOutcome outcome;
        QString path;
        try {
            path = co_await seedServiceDemo();
        } catch (...) {
            outcome.failure = TerminalStorageFailure(StorageFailureKind::unavailable, std::nullopt);
            co_return outcome;
        }
        const QString line = QStringLiteral("DEMO FICTICIA TEMPORAL: ") + path + QStringLiteral(" · ") +
                             demoOwnerName() + QStringLiteral(" (propietaria) · PIN ") + demoOwnerPin() +
                             QLatin1Char('\n');
        std::fputs(line.toUtf8().constData(), stdout);
        std::fflush(stdout);
        // A temporary demo leaves nothing behind once the program ends.
        removeDemoFolderAtExit(path);
        auto open = BootAttempts::lockedStoreOpener(path, std::chrono::milliseconds(0));
        outcome = co_await open(progress);
        if (signIn && outcome.opened) {
            PosStore& store = *outcome.opened->store;
            const Employee owner = StaffOperations(store).employees().first();
            co_await store.login(owner.id, demoOwnerPin());
        }
        co_return outcome;
    };
}

} // namespace

QWidget* startApplication(const QStringList& arguments, HostChannels& channels, QWidget* hostWindow,
                          int* /*exitStatus: every mode starts*/) {
    useSpanish();
    registerScreenDialogs();
    const TerminalLaunch launch = terminalLaunch(arguments);
    if (launch == TerminalLaunch::selfTest)
        return startSelfTest(diagnosticReportPath(arguments), channels, hostWindow);
    applyTheme(ThemeMode::light);

    const bool restart = restoreRestartRequested(arguments);
    const QString path = databasePathArgument(arguments).value_or(defaultDatabasePath());

    auto* host = new HostWindowChannel(channels);
    auto* window = new TerminalWindow(*host, hostWindow);
    host->setParent(window);
    // As long as a double tap lasts: its second tap never acts on what the first one uncovered.
    window->navigator()->setTapGuard(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    new FixedButtonsBar(window->fixedButtonsLayer(), *window->navigator());
    window->guard().setTemporaryDemo(launch != TerminalLaunch::service);
    new CalculatorOverlay(window->calculatorLayer());
    QObject::connect(&channels, &HostChannels::hostCall, window,
                     [window](const QString& channel, const QString& method, const QVariant& arguments) {
                         if (channel == QLatin1String(terminalWindowChannel))
                             window->hostCall(method, arguments);
                     });

    // After a restart the previous process may still be closing: wait, and give its lock time.
    const auto lockWait = restart ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(0);
    auto* boot = new BootPage(
        launch == TerminalLaunch::service ? BootAttempts::lockedStoreOpener(path, lockWait)
                                          : demoOpener(launch == TerminalLaunch::demo),
        // The main screen fills the window's exit and wake hooks once it shows.
        [window](PosStore& store, QWidget* parent) -> QWidget* {
            return new PosApp(store, window->prompts(), parent);
        },
        restart ? 1500 : 0);
    window->navigator()->setHome(boot);
    // The host answers on its channel only once it has taken the content.
    QTimer::singleShot(0, window, [window] { window->start(); });
    return window;
}

} // namespace norvan
