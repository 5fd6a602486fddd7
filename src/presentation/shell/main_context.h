#pragma once

#include "presentation/shell/notices.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace norvan {

class PosPrintService;
class PosStore;
class Prompts;
class ServiceHost;
class Sheet;
struct MainFeatures;
struct MainScreenData;
struct OneOffAuthorization;
enum class RoutePlace;

// How act reports an action's outcome.
struct ActOptions {
    std::function<QString()> failureDetail; // appended to a failure sentence as it is
    bool reloadAfter = true;
    std::optional<QString> success;
    // The success is a result the user must read, so it shows in words rather than as the app
    // bar's mark.
    bool successAloud = false;
    // The tapped operation's name: an authorisation it needs is titled by it, the right beneath.
    QString action{};
};

// What a feature needs of the main screen: its store and questions, the one operation funnel, the
// pages and sheets over it, its data read again and its messages. Features take this, never the
// main screen's state, so a test drives them with a scripted context.
class MainContext {
public:
    // Store calls of one action. It runs again from its start when a supervisor authorises it,
    // then with the authorisation; so store ids and screen values it uses are taken before `act`
    // and captured, and calls that draw an id when given none always get one.
    using Operation = std::function<QCoro::Task<void>(const OneOffAuthorization* authorization)>;

    virtual ~MainContext() = default;

    virtual PosStore& store() const = 0;
    virtual Prompts& prompts() const = 0;
    // The one print service of the screen.
    virtual PosPrintService& printService() = 0;
    // Sheets, questions and leaving of the service pages.
    virtual ServiceHost& serviceHost() = 0;
    // Runs one action at a time, reloads, asks a supervisor for a missing permission and tells
    // the outcome.
    virtual QCoro::Task<void> act(Operation operation, ActOptions options = {}) = 0;
    // A full-screen page over the main screen; resolves when it is closed and the data read again.
    virtual QCoro::Task<void> openPage(QWidget* page) = 0;
    // A sheet over the main screen; resolves with its answer (invalid when none can show).
    virtual QCoro::Task<QVariant> openSheet(Sheet* sheet) = 0;
    virtual bool canOpenSheets() const = 0;
    // Reads the screen data again; never throws.
    virtual QCoro::Task<void> reload(bool serviceOnly = false) = 0;
    virtual void message(const QString& text, bool failed = false, int durationMs = 4000) = 0;
    // A notice where its kind places it: one to read aloud goes to the snack bar.
    virtual void notify(const Notice& notice) = 0;
    // The session the screen shows, as the store keys it.
    virtual QString accessKey() const = 0;
    // An action runs, or the terminal is closing: a feature opens nothing meanwhile.
    virtual bool busy() const = 0;
    virtual bool exiting() const = 0;
    virtual bool signedIn() const = 0;
    // The session may open the route (the table of route rights); else the refusal is told.
    virtual bool mayOpenOrTell(RoutePlace place, const QString& name) = 0;
    // Starts the program on another database and ends this one once it started; a failed start
    // keeps the terminal running with a notice.
    virtual QCoro::Task<void> restartWith(QString path) = 0;
    // A sign-in grid lies over everything.
    virtual bool locked() const = 0;
    // Lives as long as the context: a flow that awaits keeps a QPointer to it.
    virtual QObject* lifetime() = 0;
    // The screen data of the last reload; `slot` runs after each change of it or of the flags,
    // while `receiver` lives.
    virtual const MainScreenData& data() const = 0;
    virtual void onChanged(QObject* receiver, std::function<void()> slot) = 0;
    // A section of the main screen by its name; a refusal is told.
    virtual QCoro::Task<void> goSection(QString name) = 0;
    // The grid for a manager's or the owner's full PIN over the screen.
    virtual QCoro::Task<void> adminLogin() = 0;
    // What the features keep beyond their widgets.
    virtual MainFeatures& features() = 0;
    // The session may open the route (the table of route rights); nothing is told.
    virtual bool allows(RoutePlace place, const QString& name) const = 0;
    // A feature changed what the screen shows: each `onChanged` slot runs.
    virtual void notifyChanged() = 0;
};

} // namespace norvan
