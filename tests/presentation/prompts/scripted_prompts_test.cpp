#include "presentation/prompts/scripted_prompts.h"
#include "support/await_task.h"

#include <gmock/gmock.h>

using namespace norvan;

TEST(ScriptedPrompts, ThePaymentDialogAnswersWhatTheScriptSays) {
    ScriptedPrompts prompts;
    const PaymentInput paid(500, 0, 1000, 0, false, QStringLiteral("Parte 1/2"), true);
    prompts.script(QVariant::fromValue(paid));
    prompts.script(QVariant());

    PaymentDialogInputs inputs;
    inputs.remaining = 1000;
    inputs.label = QStringLiteral("Parte 1/2");
    inputs.methods = {QStringLiteral("cash"), QStringLiteral("card")};
    EXPECT_EQ(test::awaitTask(prompts.payment(inputs)), paid);
    EXPECT_EQ(test::awaitTask(prompts.payment(inputs)), std::nullopt) << "closed without an answer";

    ASSERT_EQ(prompts.asked().size(), 2);
    EXPECT_EQ(prompts.asked().at(0).kind, QStringLiteral("payment"));
    EXPECT_EQ(prompts.asked().at(0).title, QStringLiteral("Parte 1/2"));
    EXPECT_EQ(prompts.asked().at(0).buttons, inputs.methods);
}
