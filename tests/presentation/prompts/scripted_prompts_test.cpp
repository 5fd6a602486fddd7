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

    // The call that was closed without an answer is recorded too, hence 2. The payment's label
    // serves as the title and its methods as the buttons.
    ASSERT_EQ(prompts.asked().size(), 2);
    EXPECT_EQ(prompts.asked().at(0).kind, QStringLiteral("payment"));
    EXPECT_EQ(prompts.asked().at(0).title, QStringLiteral("Parte 1/2"));
    EXPECT_EQ(prompts.asked().at(0).buttons, inputs.methods);
}

TEST(ScriptedPrompts, ARefusedTextShowsItsErrorAndTakesTheNextAnswer) {
    ScriptedPrompts prompts;
    TextRequest request;
    request.title = QStringLiteral("Descuento");
    request.label = QStringLiteral("Porcentaje");
    // Returns the error to show; an empty string accepts the text.
    request.validator = [](const QString& text) {
        return text.toInt() > 0 ? QString() : QStringLiteral("Mal.");
    };
    // One call to text() uses up all three answers. "0" fails the validator; " " is refused as a
    // missing required text, before the validator's own "Mal." could apply; " 15 " is trimmed and
    // accepted.
    for (const char* answer : {"0", " ", " 15 "})
        prompts.script(QString::fromLatin1(answer));
    EXPECT_EQ(test::awaitTask(prompts.text(request)), QStringLiteral("15"));
    EXPECT_EQ(prompts.textErrors(),
              (QStringList{QStringLiteral("Mal."), QStringLiteral("Completa este campo.")}));
    EXPECT_EQ(prompts.asked().size(), 1) << "one dialog";

    // A QString, even an empty one, is an answer, unlike an empty QVariant. It is accepted
    // although this validator would refuse it, since "" converts to 0.
    request.required = false;
    prompts.script(QString());
    EXPECT_EQ(test::awaitTask(prompts.text(request)), QString()) << "an optional text may be emptied";
}

TEST(ScriptedPrompts, TheSaleDialogsAnswerWhatTheScriptSays) {
    ScriptedPrompts prompts;
    const UnitsByLine units{{QStringLiteral("l1"), 2}};
    // o2 stands before o1 on purpose: the order of the options is part of the answer.
    const OptionsByGroup options{{QStringLiteral("g"), {QStringLiteral("o2"), QStringLiteral("o1")}}};
    const QuickModsResult note{QStringLiteral("Sin hielo"), {}, 1, {}};
    const FreeItemInput item{QString(), QStringLiteral("barra"), 250, 10, 3, std::nullopt};
    // Seven answers for the seven calls below, in the same order. units appears twice because
    // splitUnits and linkedExtras both answer with units by line. The cast to qint64 fixes the
    // type stored for the price.
    for (const QVariant& answer :
         {QVariant::fromValue(qint64(450)), QVariant::fromValue(units), QVariant::fromValue(options),
          QVariant::fromValue(units), QVariant::fromValue(note), QVariant::fromValue(item), QVariant()})
        prompts.script(answer);

    ProductOptionsRequest dish;
    dish.product.name = QStringLiteral("Ensalada");
    QuickModifiersRequest modify;
    modify.line.name = QStringLiteral("Caña");
    FreeItemRequest free;
    free.quantity = 3;
    free.destinations = {QStringLiteral("barra")};
    EXPECT_EQ(test::awaitTask(prompts.askPrice({QStringLiteral("Menú"), 2})), 450);
    EXPECT_EQ(test::awaitTask(prompts.splitUnits({TabOrder(), QStringLiteral("Separar"), {}, {}})), units);
    EXPECT_EQ(test::awaitTask(prompts.productOptions(dish)), options);
    EXPECT_EQ(test::awaitTask(prompts.linkedExtras(LinkedExtrasRequest())), units);
    EXPECT_EQ(test::awaitTask(prompts.quickModifiers(modify)), note);
    EXPECT_EQ(test::awaitTask(prompts.freeItem(free)), item);
    EXPECT_EQ(test::awaitTask(prompts.askPrice({QStringLiteral("Menú"), 1})), std::nullopt) << "closed";

    QStringList asked;
    for (const ScriptedPrompts::Asked& question : prompts.asked())
        asked.append(question.kind + QStringLiteral(": ") + question.title);
    // Titles are built from the request: the price prompt names the item without its quantity, so
    // its first and last entries match, while the free item prompt includes its 3 units.
    EXPECT_EQ(asked,
              (QStringList{QStringLiteral("askPrice: Precio de Menú"), QStringLiteral("splitUnits: Separar"),
                           QStringLiteral("productOptions: Ensalada"),
                           QStringLiteral("linkedExtras: ¿Qué extras retiras?"),
                           QStringLiteral("quickModifiers: Modificar · Caña"),
                           QStringLiteral("freeItem: Artículo libre · VARIOS · 3 unidades"),
                           QStringLiteral("askPrice: Precio de Menú")}));
}
