/*
 * Drives the first-start setup model without widgets: the checks of each step, the walk through
 * the four steps, and the choice between creating and restoring. The create callback records what
 * it receives and then waits on a gate, which lets a test hold the model in its saving state for
 * as long as it needs. A walk repeats one order: set the text, proceed, then settle before the
 * next move. When a restore callback is given, a choice stands in front of step 0.
 */
#include "presentation/setup/setup_model.h"

#include "support/eventually.h"
#include "support/gate.h"

#include <QCoro/QCoroSignal>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Calls are counted apart from the values, because a second hand-over with equal values would
// otherwise go unnoticed.
struct Created {
    QStringList values;
    bool examples = false;
    int calls = 0;
};

// The callback keeps references to both arguments, so they have to outlive the model; the tests
// declare them before it. The values are recorded before the wait, so they can be read while the
// model is still saving.
SetupModel::Create recording(Created& created, test::Gate& gate) {
    return
        [&created, &gate](QString business, QString owner, QString pin, bool examples) -> QCoro::Task<void> {
            ++created.calls;
            created.values = {business, owner, pin};
            created.examples = examples;
            co_await qCoro(&gate, &test::Gate::opened);
        };
}

} // namespace

TEST(SetupModel, ChecksEachStep) {
    Created created;
    test::Gate gate;
    SetupModel model(recording(created, gate), QString());
    EXPECT_EQ(model.check(0, QStringLiteral("   ")), QStringLiteral("Completa este campo."));
    EXPECT_EQ(model.check(1, QString()), QStringLiteral("Completa este campo."));
    EXPECT_EQ(model.check(0, QStringLiteral(" Bar ")), std::nullopt);
    // The limits are tried from outside with 5 and 13 digits. Unlike the names, a PIN is not
    // trimmed: " 123456" is refused although it has six digits.
    for (const char* pin : {"12345", "1234567890123", "12345a", " 123456"})
        EXPECT_EQ(model.check(2, QString::fromLatin1(pin)), QStringLiteral("Usa entre 6 y 12 cifras."))
            << pin;
    EXPECT_EQ(model.check(2, QStringLiteral("123456789012")), std::nullopt);
    // The repeated PIN is compared with the text stored for step 2, so that text has to be set
    // first.
    model.setText(2, QStringLiteral("123456"));
    EXPECT_EQ(model.check(3, QStringLiteral("123457")), QStringLiteral("Los PIN no coinciden."));
    EXPECT_EQ(model.check(3, QStringLiteral("123456")), std::nullopt);
}

TEST(SetupModel, WalksTheStepsAndHandsTheValuesOverOnce) {
    Created created;
    test::Gate gate;
    SetupModel model(recording(created, gate), QString());
    EXPECT_EQ(model.title(), QStringLiteral("Tu bar empieza aquí"));
    EXPECT_FALSE(model.backShown());
    EXPECT_EQ(model.proceed(), QStringLiteral("Completa este campo."));
    EXPECT_EQ(model.step(), 0);

    model.setText(0, QStringLiteral(" Bar Luna "));
    model.proceed();
    model.proceed(); // a second press before the step was drawn
    EXPECT_EQ(model.step(), 1);
    // After a move the model ignores further ones until settle is called. Each successful proceed
    // or back below therefore needs its settle, or the next step would be lost.
    model.settle();
    EXPECT_EQ(model.stepLabel(), QStringLiteral("Paso 2 de 4"));
    model.setText(1, QStringLiteral("Olga"));
    model.setExamples(true);
    model.proceed();
    model.settle();
    model.setText(2, QStringLiteral("135790"));
    model.proceed();
    model.settle();
    model.setText(3, QStringLiteral("135791"));
    // A refused proceed does not move, so back can follow at once without a settle.
    EXPECT_EQ(model.proceed(), QStringLiteral("Los PIN no coinciden."));
    model.back();
    model.settle();
    EXPECT_EQ(model.text(2), QStringLiteral("135790"));
    model.proceed();
    model.settle();
    model.setText(3, QStringLiteral("135790"));
    EXPECT_EQ(model.primaryLabel(), QStringLiteral("Crear establecimiento local"));
    model.proceed();
    // The callback has already run up to the gate, so the model counts as saving and the button
    // changes its text.
    EXPECT_TRUE(model.saving());
    EXPECT_EQ(model.primaryLabel(), QStringLiteral("Guardando…"));
    model.setExamples(false); // not while saving
    model.proceed();
    EXPECT_EQ(created.calls, 1);
    // The business name arrives with its blanks: trimming serves the check and does not alter the
    // text handed over.
    EXPECT_EQ(created.values, (QStringList{" Bar Luna ", "Olga", "135790"}));
    EXPECT_TRUE(created.examples);
    gate.open();
    ASSERT_EVENTUALLY(!model.saving());
}

TEST(SetupModel, WithARestoreTheChoiceComesFirstAndTheRestoreHoldsSaving) {
    Created created;
    test::Gate gate;
    test::Gate restoreGate;
    int restores = 0;
    SetupModel model(recording(created, gate), QString(), [&]() -> QCoro::Task<void> {
        ++restores;
        co_await qCoro(&restoreGate, &test::Gate::opened);
    });
    EXPECT_TRUE(model.choiceShown());
    model.chooseCreate();
    EXPECT_FALSE(model.choiceShown());
    EXPECT_EQ(model.step(), 0);
    // Step 0 has a way back here because the choice lies before it; without a restore callback the
    // same step shows none.
    EXPECT_TRUE(model.backShown());
    model.setText(0, QStringLiteral("Bar Luna"));
    model.back();
    EXPECT_TRUE(model.choiceShown());
    model.chooseCreate();
    EXPECT_EQ(model.text(0), QStringLiteral("Bar Luna"));
    model.back();

    // The task is kept and not awaited, since it cannot finish before the gate opens below. The
    // second call returns without running the callback, so restores stays at 1.
    auto running = model.restore();
    EXPECT_TRUE(model.saving());
    auto ignored = model.restore();
    EXPECT_EQ(restores, 1);
    restoreGate.open();
    ASSERT_EVENTUALLY(!model.saving());
    EXPECT_TRUE(model.choiceShown());
}
