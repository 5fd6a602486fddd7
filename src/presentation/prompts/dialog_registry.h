#pragma once

#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <any>
#include <functional>
#include <optional>
#include <type_traits>

namespace norvan {

class Prompts;
class Sheet;

// The key of each named dialog: its registration and its scripted answers (`ScriptedPrompts`'s
// `Asked::kind`) use the same one.
namespace dialogKey {
inline constexpr char payment[] = "payment";
inline constexpr char askPrice[] = "askPrice";
inline constexpr char splitUnits[] = "splitUnits";
inline constexpr char productOptions[] = "productOptions";
inline constexpr char linkedExtras[] = "linkedExtras";
inline constexpr char quickModifiers[] = "quickModifiers";
inline constexpr char freeItem[] = "freeItem";
inline constexpr char accountNotes[] = "accountNotes";
inline constexpr char cashAmount[] = "cashAmount";
inline constexpr char cashCount[] = "cashCount";
inline constexpr char cashReport[] = "cashReport";
inline constexpr char replenishmentEditor[] = "replenishmentEditor";
inline constexpr char priceOption[] = "priceOption";
inline constexpr char tableMove[] = "tableMove";
inline constexpr char moveUnits[] = "moveUnits";
inline constexpr char keepTariff[] = "keepTariff";
inline constexpr char floorDimensions[] = "floorDimensions";
inline constexpr char floorItemKind[] = "floorItemKind";
inline constexpr char paymentMethods[] = "paymentMethods";
inline constexpr char documentMode[] = "documentMode";
inline constexpr char restoreCopy[] = "restoreCopy";
inline constexpr char setupEmployee[] = "setupEmployee";
inline constexpr char productLeave[] = "productLeave";
inline constexpr char invoice[] = "invoice";
inline constexpr char receipt[] = "receipt";
inline constexpr char utilities[] = "utilities";
} // namespace dialogKey

// Where a registered dialog opens: the window's navigator, and the prompts for the questions it
// asks while it stays open (the table move page asks them).
struct DialogScreen {
    QPointer<Navigator> navigator;
    Prompts* prompts = nullptr;
};

// The request of a dialog that is opened with none.
struct NoRequest {};

// A sheet's answer, null when closed without one; without a window the sheet is deleted unshown.
QCoro::Task<QVariant> sheetAnswer(QPointer<Navigator> navigator, Sheet* sheet);
// A full page that answers like a sheet; it leaves the stack with its answer.
QCoro::Task<QVariant> pageAnswer(QPointer<Navigator> navigator, Sheet* page, QString route);
// A sheet's or page's answer as the call's type; none for a null one.
template <typename T> std::optional<T> answerAs(const QVariant& answer) {
    return answer.isValid() ? std::optional<T>(answer.value<T>()) : std::nullopt;
}

// The named dialogs of the screens by key. Each feature adds its own once at start
// (registerScreenDialogs, presentation/dialogs); `SheetPrompts` opens them by key, so prompts/
// needs none of the features.
class DialogRegistry {
public:
    template <typename Answer, typename Request>
    using Opener = std::function<QCoro::Task<Answer>(DialogScreen, Request)>;

    static DialogRegistry& instance();

    // A key is registered once.
    template <typename Answer, typename Request>
    void add(const char* key, QCoro::Task<Answer> (*open)(DialogScreen, Request)) {
        put(key, Opener<Answer, std::decay_t<Request>>(open));
    }
    // A dialog that needs only the navigator, as the features' `show…` functions do.
    template <typename Answer, typename Request>
    void add(const char* key, QCoro::Task<Answer> (*open)(QPointer<Navigator>, Request)) {
        put(key,
            Opener<Answer, std::decay_t<Request>>([open](DialogScreen screen, std::decay_t<Request> request) {
                return open(screen.navigator, std::move(request));
            }));
    }
    template <typename Answer> void add(const char* key, QCoro::Task<Answer> (*open)(QPointer<Navigator>)) {
        put(key, Opener<Answer, NoRequest>(
                     [open](DialogScreen screen, NoRequest) { return open(screen.navigator); }));
    }

    // Registered under this key with these types, as the call that opens it asks.
    template <typename Answer, typename Request> bool has(const char* key) const {
        const auto found = m_openers.constFind(QString::fromLatin1(key));
        return found != m_openers.cend() && std::any_cast<Opener<Answer, Request>>(&found.value());
    }

    // The dialog's answer; a dialog nobody registered answers as closed.
    template <typename Answer, typename Request>
    QCoro::Task<Answer> open(const char* key, DialogScreen screen, Request request) const {
        const auto found = m_openers.constFind(QString::fromLatin1(key));
        const auto* opener =
            found == m_openers.cend() ? nullptr : std::any_cast<Opener<Answer, Request>>(&found.value());
        if (!opener) {
            unregistered(key);
            return closed<Answer>();
        }
        return (*opener)(std::move(screen), std::move(request));
    }

private:
    void put(const char* key, std::any opener);
    static void unregistered(const char* key);
    template <typename Answer> static QCoro::Task<Answer> closed() {
        if constexpr (std::is_void_v<Answer>)
            co_return;
        else
            co_return Answer{};
    }

    QHash<QString, std::any> m_openers;
};

} // namespace norvan
