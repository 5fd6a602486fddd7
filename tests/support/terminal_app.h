#pragma once

#include "data/store/pos_store.h"
#include "presentation/main/pos_app.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/window/terminal_window.h"
#include "support/silent_host.h"
#include "support/temp_database.h"
#include "support/window_probe.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace norvan::test {

// The terminal's window with the app as its home, on a new database, as the program runs them.
// A fixture derives from it beside testing::Test and calls `makeApp` and `closeApp`.
struct TerminalApp {
    // The app made and shown as the window's home; the caller sizes and shows the window.
    void makeApp() {
        app = new PosApp(*store, window.prompts());
        window.navigator()->setHome(app);
    }
    // Sheets closed, the app gone with what it left to delete later, and the key the app set at a
    // sign-in cleared: later dialogs would read it as their session.
    void closeApp() {
        while (window.navigator()->sheetCount() > 0)
            window.navigator()->requestClose();
        window.navigator()->setHome(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TerminalAccess::instance().set(QString());
    }

    TempDatabase temp;
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    SilentHost host;
    TerminalWindow window{host};
    WindowProbe ui{window};
    QPointer<PosApp> app;
};

} // namespace norvan::test
