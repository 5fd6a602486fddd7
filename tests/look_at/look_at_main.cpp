// Prepares a database for a terminal to be looked at: `norvan_look_at WHAT FILE [PORT]`.

#include "look_at.h"

#include <QApplication>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The tests' options: the sanitized build prepares these terminals too.
extern "C" const char* __asan_default_options() {
    // The sanitizer runtime calls this by its fixed name while starting up, before main, so
    // nothing in the program refers to it. Leaks go unreported, but the first memory error ends
    // the run.
    return "detect_leaks=0:halt_on_error=1:external_symbolizer_path=/usr/lib/llvm-16/bin/llvm-symbolizer";
}
#endif
#endif

using namespace norvan;

namespace {

// One row per WHAT: main finds the row by name, checks the port if the row asks for it, and calls
// prepare with FILE.
struct Terminal {
    const char* name;
    const char* holds;
    // When true, main refuses a missing or non-positive port before prepare runs; when false, the
    // port is still passed and the row's lambda ignores it.
    bool needsPort;
    std::function<void(const QString& path, int port)> prepare;
};

// Names are compared exactly and the first match wins, so each must be unique. The notes and order
// pairs share one function and differ only in its flag.
const Terminal kTerminals[] = {
    {"floor", "a table in every state of the floor's tiles", false,
     [](const QString& path, int) { look::floorWithEveryTileState(path); }},
    {"move", "M2 with 2 Tortilla de patata, their «+ Queso» and 2 Caña", false,
     [](const QString& path, int) { look::tableWithADishAndItsExtra(path); }},
    {"sale", "the example catalogue, every printer at PORT", true,
     [](const QString& path, int port) { look::exampleCatalogue(path, port); }},
    {"auth", "equal-parts plans, a paid receipt, a write-off, ice to buy", false,
     [](const QString& path, int) { look::equalPartsPlans(path); }},
    {"followers", "a modifier option priced in Barra alone", false,
     [](const QString& path, int) { look::optionPricedInBarraOnly(path); }},
    {"band", "a happy-hour band priced in Barra alone", false,
     [](const QString& path, int) { look::bandPricedInBarraOnly(path); }},
    {"bands", "bands all day, overlapping and on a format", false,
     [](const QString& path, int) { look::bandsWherePricesAreRead(path); }},
    {"clock", "a month of clocking", false, [](const QString& path, int) { look::monthOfClocking(path); }},
    {"access", "a manager, a waiter, a paid table and one to serve", false,
     [](const QString& path, int) { look::managerAndWaiter(path); }},
    {"notes", "notes waiting at the bar", false,
     [](const QString& path, int) { look::notesWaiting(path, false); }},
    {"notes-pending", "notes waiting, and the owner's own unconfirmed", false,
     [](const QString& path, int) { look::notesWaiting(path, true); }},
    {"screens", "the tickets' printer at PORT, the bar's unreachable", true,
     [](const QString& path, int port) { look::failingBarPrinter(path, port); }},
    {"late", "M4's kitchen ticket failed, M5 with an allergy, every printer at PORT", true,
     [](const QString& path, int port) { look::lateKitchenTicket(path, port); }},
    {"cash", "a handover short by 0,04 € and a day to close, the drawer at PORT", true,
     [](const QString& path, int port) { look::handoverDayBeforeTheZ(path, port); }},
    {"tickets", "an account carried over the Z, cash, card, Bizum, a refund and a recovered write-off", false,
     [](const QString& path, int) { look::ticketsByMethod(path); }},
    {"routes", "«Postres» with no printer: M2 with the bill asked, M4 to send, the rest at PORT", true,
     [](const QString& path, int port) { look::dessertWithoutAPrinter(path, port); }},
    {"order", "M2 with a long allergy, a note, a held course and three headings", false,
     [](const QString& path, int) { look::orderWithAllergyNoteAndHeldCourse(path, false); }},
    {"order-classic", "the same on the classic sale screen", false,
     [](const QString& path, int) { look::orderWithAllergyNoteAndHeldCourse(path, true); }},
};

int usage() {
    std::fprintf(stderr, "usage: norvan_look_at WHAT FILE [PORT]\n"
                         "FILE is a new database; PORT a fake printer's port where WHAT needs one.\n");
    // The list is read from the table, so a new row shows up here by itself. The 14 columns leave
    // one space after the longest names, which have 13 characters.
    for (const Terminal& terminal : kTerminals)
        std::fprintf(stderr, "  %-14s %s\n", terminal.name, terminal.holds);
    // 2 means a wrong call, 1 a preparation that threw, 0 a database that is ready.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // The same zone as the tests: the prepared days are local ones.
    qputenv("TZ", "Europe/Madrid");
    // Makes the C library read TZ again; it has to come before the first local time is worked out.
    tzset();
    // The platform is read when QApplication is constructed, so the default must be set before
    // that; a value from the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Without the program name, args[0] is WHAT, args[1] FILE and args[2] the optional PORT.
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    for (const Terminal& terminal : kTerminals) {
        if (args[0] != QLatin1String(terminal.name))
            continue;
        // A missing argument gives an empty string, and both that and text such as "abc" convert
        // to 0, which the next check refuses where a port is needed.
        const int port = args.value(2).toInt();
        if (terminal.needsPort && port <= 0)
            return usage();
        try {
            terminal.prepare(args[1], port);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "norvan_look_at %s: %s\n", terminal.name, failure.what());
            return 1;
        }
        return 0;
    }
    // Reached only when no row has the name asked for.
    return usage();
}
