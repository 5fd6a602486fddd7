/*
 * Guards the link between the calls of Prompts and the dialogs that serve them, which is made at
 * run time by a key together with the answer and request types. The first test registers the real
 * dialogs in the shared registry and checks each listed call against its key. The second uses a
 * registry of its own to show what opening gives for a match, an unknown key and a wrong type.
 */
#include "presentation/dialogs/screen_dialogs.h"
#include "presentation/prompts.h"
#include "presentation/prompts/dialog_registry.h"
#include "support/await_task.h"

#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::awaitTask;

namespace {

// Whether the call's dialog is registered under the key with the call's answer and request: a
// missing or mistyped registration compiles and then answers every question as closed.
template <typename Answer, typename Request>
bool registeredFor(QCoro::Task<Answer> (Prompts::*)(Request), const char* key) {
    return DialogRegistry::instance().has<Answer, Request>(key);
}
// Overload for calls that take no argument; their dialogs are registered with NoRequest in the
// request's place.
template <typename Answer> bool registeredFor(QCoro::Task<Answer> (Prompts::*)(), const char* key) {
    return DialogRegistry::instance().has<Answer, NoRequest>(key);
}

// Smallest dialog the registry can hold: a coroutine that takes the navigator and a request, and
// answers at once without showing anything.
QCoro::Task<std::optional<qint64>> doubled(QPointer<Navigator>, qint64 units) {
    co_return units * 2;
}

} // namespace

TEST(DialogRegistryTest, EveryNamedDialogOfThePromptsIsRegisteredWithItsCallsTypes) {
    // Has to run first, since the checks below look into the shared instance that it fills.
    registerScreenDialogs();
    // Answer and Request are deduced from the member pointer, so changing a call's signature in
    // Prompts also changes what is looked up here, and a registration left with the old types
    // fails. The list is written by hand: a new named dialog is covered once it has its own line.
    EXPECT_TRUE(registeredFor(&Prompts::payment, dialogKey::payment));
    EXPECT_TRUE(registeredFor(&Prompts::askPrice, dialogKey::askPrice));
    EXPECT_TRUE(registeredFor(&Prompts::splitUnits, dialogKey::splitUnits));
    EXPECT_TRUE(registeredFor(&Prompts::productOptions, dialogKey::productOptions));
    EXPECT_TRUE(registeredFor(&Prompts::linkedExtras, dialogKey::linkedExtras));
    EXPECT_TRUE(registeredFor(&Prompts::quickModifiers, dialogKey::quickModifiers));
    EXPECT_TRUE(registeredFor(&Prompts::freeItem, dialogKey::freeItem));
    EXPECT_TRUE(registeredFor(&Prompts::accountNotes, dialogKey::accountNotes));
    EXPECT_TRUE(registeredFor(&Prompts::cashAmount, dialogKey::cashAmount));
    EXPECT_TRUE(registeredFor(&Prompts::cashCount, dialogKey::cashCount));
    EXPECT_TRUE(registeredFor(&Prompts::cashReport, dialogKey::cashReport));
    EXPECT_TRUE(registeredFor(&Prompts::replenishmentEditor, dialogKey::replenishmentEditor));
    EXPECT_TRUE(registeredFor(&Prompts::priceOption, dialogKey::priceOption));
    EXPECT_TRUE(registeredFor(&Prompts::tableMove, dialogKey::tableMove));
    EXPECT_TRUE(registeredFor(&Prompts::moveUnits, dialogKey::moveUnits));
    EXPECT_TRUE(registeredFor(&Prompts::keepTariff, dialogKey::keepTariff));
    EXPECT_TRUE(registeredFor(&Prompts::floorDimensions, dialogKey::floorDimensions));
    EXPECT_TRUE(registeredFor(&Prompts::floorItemKind, dialogKey::floorItemKind));
    EXPECT_TRUE(registeredFor(&Prompts::paymentMethods, dialogKey::paymentMethods));
    EXPECT_TRUE(registeredFor(&Prompts::documentMode, dialogKey::documentMode));
    EXPECT_TRUE(registeredFor(&Prompts::restoreCopy, dialogKey::restoreCopy));
    EXPECT_TRUE(registeredFor(&Prompts::setupEmployee, dialogKey::setupEmployee));
    EXPECT_TRUE(registeredFor(&Prompts::productLeave, dialogKey::productLeave));
    EXPECT_TRUE(registeredFor(&Prompts::invoice, dialogKey::invoice));
    EXPECT_TRUE(registeredFor(&Prompts::receipt, dialogKey::receipt));
    EXPECT_TRUE(registeredFor(&Prompts::utilities, dialogKey::utilities));
}

TEST(DialogRegistryTest, OpensByKeyAndAnswersAnUnknownOrMistypedDialogAsClosed) {
    DialogRegistry registry;
    registry.add("units", doubled);
    // The request type is taken from the argument, hence the explicit qint64: 21 goes in and 42
    // comes out.
    EXPECT_EQ(awaitTask(registry.open<std::optional<qint64>>("units", DialogScreen{}, qint64(21))), 42);
    EXPECT_EQ(awaitTask(registry.open<std::optional<qint64>>("other", DialogScreen{}, qint64(21))),
              std::nullopt);
    // The key is right but a plain 21 is an int, so the types differ from those registered. The
    // call compiles and answers as if the dialog had been closed.
    EXPECT_EQ(awaitTask(registry.open<std::optional<qint64>>("units", DialogScreen{}, 21)), std::nullopt);
    // For a bool answer, closed means false, where the optional answers above give nullopt.
    EXPECT_FALSE(awaitTask(registry.open<bool>("other", DialogScreen{}, NoRequest{})));
}
