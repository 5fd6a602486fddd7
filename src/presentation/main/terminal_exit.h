#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class MainContext;
class TerminalServices;

// Leaving the terminal: what forbids closing now, and the stop of what runs before the program
// ends, a restore replaces the database or a restart. The screen's state owns it and hands it the
// few things of the screen it needs.
class TerminalExit {
public:
    struct Screen {
        std::function<bool()> drawerBusy;            // the touch sale's drawer is being opened
        std::function<bool()> opened;                // the first reload ended, read or failed
        std::function<TerminalServices&()> services; // what runs beside the screen
        std::function<void()> closeStore;
        std::function<void()> endTimers; // the lock and idle timers
        std::function<void()> resume;    // back into service after a refused stop
        std::function<void()> holdBusy;  // a leaving restore keeps every action away
    };

    // `exiting` is the screen's flag that every flow reads.
    TerminalExit(MainContext& context, bool& exiting, Screen screen);

    // Tests hold the screen as leaving and give it back.
    void setExiting(bool on) { m_exiting = on; }
    // The sentence that forbids closing now, or none.
    std::optional<QString> blocker() const;
    // How many tickets are still waiting to print, said in the exit question; empty when none.
    QString pendingNote() const;
    // Stops what runs and closes the store; throws when refused or when a step failed, and then
    // puts the screen back into service.
    QCoro::Task<void> prepare();
    // The terminal's services stopped (`TerminalServices::stopAll`); `leaving` (the program
    // restarts whatever the outcome) also sets busy and exiting and ends the screen's timers.
    QCoro::Task<void> stopForRestore(bool leaving);

private:
    bool running() const;

    MainContext& m_context;
    bool& m_exiting;
    Screen m_screen;
};

} // namespace norvan
