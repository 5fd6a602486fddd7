/*
 * Opens PIN, text, amount, choice and confirmation sheets on a real Navigator, works them with
 * mouse clicks and key events, and checks both what is on screen and what the caller is answered.
 * A test starts a prompt, which puts its sheet up and hands back a task, then acts on widgets
 * found by identifier and gives the task to awaitTask for the answer. Some tests call the dialog
 * functions directly, others go through SheetPrompts, and two coroutines chain several prompts
 * into a flow. The terminal session and the physical-keyboard flag are shared by the whole
 * process, so Screen sets both before anything opens. A dismissed value prompt answers nullopt,
 * which is kept apart from an accepted empty text.
 */
#include "presentation/input/terminal_flag.h"
#include "presentation/prompts/pin_sheet.h"
#include "presentation/prompts/sheet_prompts.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/terminal_access.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::awaitTask;

namespace {

// The title doubles as the field's label. No validator is set here, so the dialog falls back on
// its own required check unless the test assigns one afterwards.
TextDialogOptions textOptions(const QString& title, bool required = true, bool secret = false) {
    TextDialogOptions options;
    options.title = title;
    options.label = title;
    options.required = required;
    options.secret = secret;
    return options;
}

// A validator that accepts everything and keeps each text it was shown.
FieldValidator acceptingAll(QStringList& seen) {
    // The list is captured by reference, so it has to outlive the dialog that holds this
    // validator. The return type is spelled out because a bare nullopt would deduce another type
    // than an optional text; nullopt means no error.
    return [&seen](const QString& text) -> std::optional<QString> {
        seen.append(text);
        return std::nullopt;
    };
}

// A shown window with an empty page and the shared terminal state put back to a known start. Tests
// that switch to session-b or type on the physical keyboard rely on the next Screen undoing it.
struct Screen {
    Navigator navigator;

    Screen() {
        TerminalAccess::instance().set(QStringLiteral("session-a"));
        terminalUsesPhysicalKeyboard().set(false);
        navigator.setHome(new QWidget);
        navigator.resize(1024, 768);
        navigator.show();
        // A field reports focus only in an active window, and typeInField waits for exactly that.
        navigator.activateWindow();
    }
    // Typing on the physical keyboard hides the touch keyboard for the whole terminal.
    ~Screen() { terminalUsesPhysicalKeyboard().set(false); }
    // Looks through the whole window, not just the top sheet. Tests use a null result as proof
    // that a widget was never built.
    template <typename T> T* find(const QString& id) const {
        return test::WindowProbe(navigator).find<T>(id);
    }
    // The assertions leave this helper, not the test that called it, so a missing or hidden button
    // is reported by its identifier and the test carries on with its next line.
    void click(const QString& id) {
        auto* button = find<QAbstractButton>(id);
        ASSERT_TRUE(button) << qPrintable(id);
        ASSERT_TRUE(button->isVisible()) << qPrintable(id);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // One click per character: "12" presses pin-key-1 and then pin-key-2, so the text may hold
    // only characters that have a key on the pad.
    void tapPin(const QString& digits) {
        for (const QChar digit : digits)
            click(QStringLiteral("pin-key-") + digit);
    }
    // A missing label and a hidden one both read as an empty string, so a sheet may keep its error
    // label in place and merely hide it.
    QString error(const QString& id) const {
        auto* label = find<QLabel>(id);
        return label && label->isVisible() ? label->text() : QString();
    }
    // Sends key events to the field instead of setting its text, so the sheet sees a physical
    // keyboard at work. Focus may arrive after the sheet does, hence the wait.
    void typeInField(const QString& text) {
        auto* field = find<QLineEdit>(QStringLiteral("promptField"));
        ASSERT_TRUE(field);
        ASSERT_EVENTUALLY(field->hasFocus());
        QTest::keyClicks(field, text);
    }
    // The sheet's parent is the area around it, and a point 3 px from that area's corner lies
    // clear of the sheet. A sheet must be open, since topSheet() is used unchecked.
    void tapOutside() {
        QTest::mouseClick(navigator.topSheet()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    }
    // A touch on the screen beneath: what opens next starts another flow.
    void touchPage() { QTest::mouseClick(navigator.home(), Qt::LeftButton, {}, QPoint(3, 3)); }
    // The placeholder lets a test poll the name while one sheet has gone and the next is not up
    // yet, without touching a null sheet.
    QString topName() const {
        return navigator.topSheet() ? navigator.topSheet()->objectName() : QStringLiteral("<none>");
    }
};

// The Z after its count: the open accounts are carried only once the count is in.
QCoro::Task<QStringList> closeWithCarry(SheetPrompts& prompts) {
    // Stays empty when the count is cancelled, so the caller can tell that from a refused
    // transfer, which leaves the count followed by "no".
    QStringList answers;
    AmountRequest count;
    count.title = QStringLiteral("Cierre Z");
    // Suspends the flow until the amount sheet answers. The test below is for an answer being
    // there, not for its value, so a count of 0 still goes on to the transfer.
    const std::optional<qint64> counted = co_await prompts.amount(std::move(count));
    if (!counted)
        co_return answers;
    answers.append(QString::number(*counted));
    const ConfirmRequest carry{QStringLiteral("Traspasar 1 cuenta al día siguiente"),
                               QStringLiteral("Mesa 4 · 12,00 €"), QStringLiteral("Traspasar")};
    // A confirmation answers a plain bool, so cancelling it does not end the flow early; it only
    // changes the last entry.
    const bool carried = co_await prompts.confirm(carry);
    answers.append(carried ? QStringLiteral("traspasar") : QStringLiteral("no"));
    co_return answers;
}

// An invitation: what is given away, its reason, then a supervisor's PIN.
QCoro::Task<QStringList> invite(SheetPrompts& prompts) {
    // The length tells how far the flow got: nothing if the choice or the reason was cancelled,
    // the reason alone if the PIN was, and both when it ran to the end.
    QStringList answers;
    ChooseRequest what;
    what.title = QStringLiteral("¿Qué se invita?");
    what.options = {QStringLiteral("Invitar Caña · 2,50 €")};
    // The answer is the index of the option. Index 0 is a real choice, so the check has to ask
    // whether there is an answer and not whether it is non-zero.
    const std::optional<int> chosen = co_await prompts.choose(std::move(what));
    if (!chosen)
        co_return answers;
    TextRequest why;
    why.title = QStringLiteral("Invitar Caña · 2,50 €");
    why.label = QStringLiteral("Motivo obligatorio");
    const std::optional<QString> reason = co_await prompts.text(std::move(why));
    if (!reason)
        co_return answers;
    answers.append(*reason);
    PinRequest supervisor{QStringLiteral("Autorización"), QStringLiteral("PIN de un encargado")};
    supervisor.submitLabel = QStringLiteral("Autorizar");
    const std::optional<QString> pin = co_await prompts.pin(std::move(supervisor));
    if (pin)
        answers.append(*pin);
    co_return answers;
}

} // namespace

// Covers the lower bound. Five digits are refused but stay in the field, so adding a single 6
// turns 12345 into the accepted 123456.
TEST(PinPrompts, PromptAcceptsOnlySixToTwelveDigits) {
    Screen s;
    auto task = showTouchPinPrompt(&s.navigator, QStringLiteral("Fichar"), QStringLiteral("PIN de Ana"));
    // No event loop has run yet: the call itself opens the sheet before it hands back the task,
    // which is why the pad can be tapped at once.
    ASSERT_EQ(s.navigator.sheetCount(), 1);
    s.tapPin(QStringLiteral("12345"));
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(s.error(QStringLiteral("pin-entry-error")), QStringLiteral("Usa entre 6 y 12 cifras."));
    EXPECT_EQ(s.navigator.sheetCount(), 1);
    // The error line needs room of its own. A sheet lower than its size hint would be squeezing or
    // cutting its content.
    EXPECT_GE(s.navigator.topSheet()->height(), s.navigator.topSheet()->sizeHint().height()) << "nothing cut";

    s.tapPin(QStringLiteral("6"));
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(awaitTask(std::move(task)), QStringLiteral("123456"));
    EXPECT_EQ(s.navigator.sheetCount(), 0);
}

// A checked PIN stays in its dialog when refused, with the sentence and an empty pad; the sheet
// keeps the sentence's line from the start, so the pad and the buttons stay under the finger (the
// restore's sheet grew 37 px on a wrong PIN).
TEST(PinPrompts, ARefusedCheckKeepsTheDialogOpenWithItsSentence) {
    Screen s;
    QStringList checked;
    auto task = showTouchPinPrompt(&s.navigator, QStringLiteral("Autorizar restauración"),
                                   QStringLiteral("PIN de la propietaria actual"),
                                   QStringLiteral("Guardar base actual y restaurar"), false,
                                   [&checked](QString pin) -> QCoro::Task<QString> {
                                       // The check answers an empty string to accept the PIN, or
                                       // the sentence to show when it refuses. Recording each call
                                       // shows later how often it ran and with what; the list is
                                       // captured by reference and must outlive the task.
                                       checked.append(pin);
                                       if (pin != QLatin1String("135790"))
                                           co_return QStringLiteral("PIN incorrecto.");
                                       co_return QString();
                                   });
    // The geometry is worth comparing only once the sheet has been laid out and shown.
    ASSERT_EVENTUALLY(s.navigator.topSheet() && s.navigator.topSheet()->isVisible());
    const QRect before = s.navigator.topSheet()->geometry();
    // Measured in window coordinates, so it moves if the button shifts inside the sheet and also
    // if the sheet itself shifts.
    const QPoint yesBefore = s.find<QWidget>(QStringLiteral("promptYes"))->mapTo(&s.navigator, QPoint(0, 0));
    s.tapPin(QStringLiteral("111111"));
    s.click(QStringLiteral("promptYes"));
    // The check is a coroutine, so its sentence may arrive after the click has returned.
    ASSERT_EVENTUALLY(!s.error(QStringLiteral("pinSheetRefusal")).isEmpty());
    EXPECT_EQ(s.error(QStringLiteral("pinSheetRefusal")), QStringLiteral("PIN incorrecto."));
    EXPECT_EQ(s.navigator.sheetCount(), 1);
    // Lets any pending layout run first; otherwise a late resize would escape the comparisons that
    // follow.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.navigator.topSheet()->geometry(), before);
    EXPECT_EQ(s.find<QWidget>(QStringLiteral("promptYes"))->mapTo(&s.navigator, QPoint(0, 0)), yesBefore);
    const auto* refusal = s.find<QLabel>(QStringLiteral("pinSheetRefusal"));
    // heightForWidth is what the wrapped sentence needs at the label's present width. A lower
    // label would hide its last line.
    EXPECT_GE(refusal->height(), refusal->heightForWidth(refusal->width())) << "the sentence whole";
    EXPECT_TRUE(s.find<QLineEdit>(QStringLiteral("pin-entry-field"))->text().isEmpty());
    // Taken relative to the sheet this time, to catch the buttons moving inside it once the
    // sentence goes away.
    const int buttonsAt =
        s.find<QPushButton>(QStringLiteral("promptYes"))->mapTo(s.navigator.topSheet(), QPoint()).y();

    // The next try starts: the sentence spoke of the PIN before and goes, the buttons stay put.
    s.tapPin(QStringLiteral("1"));
    EXPECT_TRUE(s.error(QStringLiteral("pinSheetRefusal")).isEmpty());
    EXPECT_EQ(s.find<QPushButton>(QStringLiteral("promptYes"))->mapTo(s.navigator.topSheet(), QPoint()).y(),
              buttonsAt);
    // Removes the 1 typed above. Left in, it would make the next entry 1135790, which has an
    // allowed length but is not the accepted PIN.
    s.click(QStringLiteral("pin-key-backspace"));
    s.tapPin(QStringLiteral("135790"));
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(awaitTask(std::move(task)), QStringLiteral("135790"));
    // Two entries for two presses of the button: the check does not run while digits are typed,
    // and an accepted PIN is not checked again.
    EXPECT_EQ(checked, (QStringList{QStringLiteral("111111"), QStringLiteral("135790")}));
}

TEST(PinPrompts, BarrierDismissibleDecidesWhetherATapOutsideCloses) {
    Screen s;
    // The last argument turns off closing by a tap outside, so this sheet stays open even with
    // nothing typed.
    auto fixed = showTouchPinPrompt(&s.navigator, QStringLiteral("Autorizar restauración"),
                                    QStringLiteral("PIN de la Administración actual"),
                                    QStringLiteral("Guardar base actual y restaurar"), false);
    EXPECT_EQ(s.find<QPushButton>(QStringLiteral("promptYes"))->text(),
              QStringLiteral("Guardar base actual y restaurar"));
    s.tapOutside();
    EXPECT_EQ(s.navigator.sheetCount(), 1);
    s.click(QStringLiteral("promptNo"));
    EXPECT_EQ(awaitTask(std::move(fixed)), std::nullopt);

    // With the default arguments an empty pad may be dismissed from outside, and the caller gets
    // the same nullopt as from "promptNo".
    auto loose = showTouchPinPrompt(&s.navigator, QStringLiteral("Fichar"), QStringLiteral("PIN"));
    s.tapOutside();
    EXPECT_EQ(awaitTask(std::move(loose)), std::nullopt);

    // Same defaults as the prompt before; two typed digits are the only difference, and they are
    // enough to keep the sheet open.
    auto typed = showTouchPinPrompt(&s.navigator, QStringLiteral("Fichar"), QStringLiteral("PIN"));
    s.tapPin(QStringLiteral("12"));
    s.tapOutside();
    EXPECT_EQ(s.navigator.sheetCount(), 1) << "typed digits are not lost to a stray tap";
    s.click(QStringLiteral("promptNo"));
    EXPECT_EQ(awaitTask(std::move(typed)), std::nullopt);
}

// Follows two flows through their sheets. The first question of a flow may be dismissed from
// outside while it is untouched, but a later one may not, because that would throw away the
// answers already given.
TEST(SheetSteps, ATapOutsideAFlowsNextQuestionKeepsTheFlow) {
    Screen s;
    SheetPrompts prompts(&s.navigator);
    auto z = closeWithCarry(prompts);
    // Enters 148,20, which the flow reports as 14820 cents. With an amount typed, the tap outside
    // that follows must leave the sheet open.
    for (const char* key : {"1", "4", "8", ",", "2", "0"})
        s.click(QStringLiteral("cash-key-") + QLatin1String(key));
    s.tapOutside();
    s.click(QStringLiteral("cash-amount-accept"));
    // Accepting the amount resumes the coroutine, which then opens the next sheet, so the test
    // polls for its name.
    ASSERT_EVENTUALLY_EQ(s.topName(), QStringLiteral("confirmSheet"));
    s.tapOutside();
    EXPECT_EQ(s.topName(), QStringLiteral("confirmSheet")) << "the count stays behind the transfer";
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(awaitTask(std::move(z)), (QStringList{QStringLiteral("14820"), QStringLiteral("traspasar")}));

    // Cuts the link to the finished flow. Without this touch the invitation's first choice could
    // pass for one more step of it, and the tap outside would not close it.
    s.touchPage();
    auto invitation = invite(prompts);
    s.tapOutside();
    EXPECT_EQ(s.navigator.sheetCount(), 0) << "its first choice has nothing behind it";
    EXPECT_EQ(awaitTask(std::move(invitation)), QStringList());

    s.touchPage();
    invitation = invite(prompts);
    s.click(QStringLiteral("promptOption0"));
    ASSERT_EVENTUALLY_EQ(s.topName(), QStringLiteral("textSheet"));
    s.tapOutside();
    EXPECT_EQ(s.topName(), QStringLiteral("textSheet")) << "the choice stays behind the reason";
    s.typeInField(QStringLiteral("Cliente habitual"));
    // Here both reasons to stay open hold at once: the field has text and the choice lies behind
    // it.
    s.tapOutside();
    s.click(QStringLiteral("promptYes"));
    ASSERT_EVENTUALLY_EQ(s.topName(), QStringLiteral("pinSheet"));
    s.tapOutside();
    EXPECT_EQ(s.topName(), QStringLiteral("pinSheet")) << "the reason stays behind the PIN";
    s.tapPin(QStringLiteral("123456"));
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(awaitTask(std::move(invitation)),
              (QStringList{QStringLiteral("Cliente habitual"), QStringLiteral("123456")}));

    // Escape still ends a step, as "Cancelar" does.
    s.touchPage();
    invitation = invite(prompts);
    s.click(QStringLiteral("promptOption0"));
    ASSERT_EVENTUALLY_EQ(s.topName(), QStringLiteral("textSheet"));
    // requestClose ends the step even though it is not the first of its flow. The option was
    // already chosen, yet the answer is an empty list because the flow records nothing before the
    // reason.
    EXPECT_TRUE(s.navigator.requestClose());
    EXPECT_EQ(awaitTask(std::move(invitation)), QStringList());
}

// Runs the same flow twice. Typing in the first round marks the terminal as using a physical
// keyboard, so the second round opens its text sheet with the touch keys hidden, and the accept
// button must still be in the same place.
TEST(SheetSteps, TheReasonOpensWhereItDidWhicheverKeyboardTyped) {
    Screen s;
    SheetPrompts prompts(&s.navigator);
    // One position per round, in window coordinates, so a shift of the sheet counts as well as a
    // shift inside it.
    QList<QPoint> accepts;
    for (int round = 0; round < 2; ++round) {
        s.touchPage();
        auto invitation = invite(prompts);
        s.click(QStringLiteral("promptOption0"));
        ASSERT_EVENTUALLY_EQ(s.topName(), QStringLiteral("textSheet"));
        // Pending layout has to run before the position is read.
        QCoreApplication::processEvents();
        auto* accept = s.find<QWidget>(QStringLiteral("promptYes"));
        ASSERT_TRUE(accept);
        accepts.append(accept->mapTo(&s.navigator, QPoint(0, 0)));
        // Typed on a physical keyboard: the touch keys hide for the whole terminal.
        s.typeInField(QStringLiteral("Cumple"));
        s.click(QStringLiteral("promptYes"));
        ASSERT_EVENTUALLY_EQ(s.topName(), QStringLiteral("pinSheet"));
        s.click(QStringLiteral("promptNo"));
        // The answer does not matter here; waiting makes sure the flow has ended before the next
        // round opens its own.
        awaitTask(std::move(invitation));
    }
    // Guards the comparison below: had typing not set the flag, both rounds would have opened with
    // the same keyboard and equal positions would prove nothing.
    EXPECT_TRUE(terminalUsesPhysicalKeyboard().value());
    EXPECT_EQ(accepts[1], accepts[0]);
}

TEST(PinPrompts, SessionChangeReplacesThePromptAndAnswersNothing) {
    Screen s;
    auto task = showTouchPinPrompt(&s.navigator, QStringLiteral("Fichar"), QStringLiteral("PIN"));
    // Six digits make a valid PIN, so only the change of session can explain why the submit below
    // answers nothing.
    s.tapPin(QStringLiteral("123456"));
    TerminalAccess::instance().set(QStringLiteral("session-b"));
    ASSERT_EVENTUALLY(s.find<QWidget>(QStringLiteral("sessionChanged"))->isVisible());
    // The entry field still exists and is merely hidden behind the notice, which is why it can be
    // looked up and asked here.
    EXPECT_FALSE(s.find<QWidget>(QStringLiteral("pin-entry-field"))->isVisible());
    // Calls submit directly, without going through a button. The cast relies on the top sheet
    // still being the PinSheet, whose content changed while the sheet itself stayed.
    static_cast<PinSheet*>(s.navigator.topSheet())->submit();
    EXPECT_EQ(s.navigator.sheetCount(), 1) << "a submit after the change does nothing";
    s.click(QStringLiteral("sessionChangedClose"));
    EXPECT_EQ(awaitTask(std::move(task)), std::nullopt);
}

// The true argument asks for a new PIN, which adds a second field that must match the first.
TEST(PinPrompts, NewPinMustBeRepeated) {
    Screen s;
    auto task = pinDialog(&s.navigator, true);
    EXPECT_EQ(s.find<QLabel>(QStringLiteral("promptTitle"))->text(), QStringLiteral("Nuevo PIN"));
    EXPECT_EQ(s.find<QPushButton>(QStringLiteral("promptYes"))->text(), QStringLiteral("Guardar PIN"));
    s.tapPin(QStringLiteral("123456"));
    // The pad types into whichever field is active. The label is checked first because digits
    // tapped too early would land in the first field.
    QTest::mouseClick(s.find<QLineEdit>(QStringLiteral("pin-confirmation-field")), Qt::LeftButton);
    ASSERT_EVENTUALLY_EQ(s.find<QLabel>(QStringLiteral("pin-active-label"))->text(),
                         QStringLiteral("Escribiendo en: Repite el PIN"));
    s.tapPin(QStringLiteral("123457"));
    s.click(QStringLiteral("promptYes"));
    // The mismatch is reported at the repeated PIN only; the first one is valid on its own and
    // shows no error.
    EXPECT_EQ(s.error(QStringLiteral("pin-confirmation-error")), QStringLiteral("Los PIN no coinciden."));
    EXPECT_EQ(s.error(QStringLiteral("pin-entry-error")), QString());
    EXPECT_EQ(s.navigator.sheetCount(), 1);

    // Corrects only the last digit: 123457 becomes 12345 and then 123456. Return in the field then
    // submits just as the button does.
    s.click(QStringLiteral("pin-key-backspace"));
    s.tapPin(QStringLiteral("6"));
    QTest::keyClick(s.find<QLineEdit>(QStringLiteral("pin-confirmation-field")), Qt::Key_Return);
    EXPECT_EQ(awaitTask(std::move(task)), QStringLiteral("123456"));
}

TEST(PinPrompts, VerifyModeHasOneField) {
    Screen s;
    auto task = pinDialog(&s.navigator, false);
    EXPECT_EQ(s.find<QLabel>(QStringLiteral("promptTitle"))->text(),
              QStringLiteral("Identifícate con tu PIN"));
    // The repeat field is not built at all in this mode, rather than hidden, so a lookup finds
    // nothing.
    EXPECT_FALSE(s.find<QLineEdit>(QStringLiteral("pin-confirmation-field")));
    s.tapPin(QStringLiteral("987654"));
    QTest::keyClick(s.find<QLineEdit>(QStringLiteral("pin-entry-field")), Qt::Key_Return);
    EXPECT_EQ(awaitTask(std::move(task)), QStringLiteral("987654"));
}

TEST(TextPrompts, RequiredOptionalAndCustomValidation) {
    Screen s;
    {
        TextDialogOptions options = textOptions(QStringLiteral("Nota"));
        auto task = textDialog(&s.navigator, options);
        // Spaces alone count as empty for the required check.
        s.typeInField(QStringLiteral("   "));
        s.click(QStringLiteral("promptYes"));
        EXPECT_EQ(s.error(QStringLiteral("promptError")), QStringLiteral("Completa este campo."));
        s.typeInField(QStringLiteral("sin hielo  "));
        QTest::keyClick(s.find<QLineEdit>(QStringLiteral("promptField")), Qt::Key_Return);
        EXPECT_EQ(awaitTask(std::move(task)), QStringLiteral("sin hielo"));
    }
    {
        TextDialogOptions options = textOptions(QStringLiteral("Nota"), false);
        auto task = textDialog(&s.navigator, options);
        s.click(QStringLiteral("promptYes"));
        // An accepted empty text is an answer that holds an empty string. A cancelled dialog would
        // give nullopt and fail this comparison.
        EXPECT_EQ(awaitTask(std::move(task)), QString());
    }
    {
        QStringList seen;
        TextDialogOptions options = textOptions(QStringLiteral("Nota"));
        // The options still say required, yet the empty text passes, because the given validator
        // is the only check that runs.
        options.validator = acceptingAll(seen);
        auto task = textDialog(&s.navigator, options);
        s.click(QStringLiteral("promptYes"));
        EXPECT_EQ(awaitTask(std::move(task)), QString()) << "a given validator replaces the required check";
        EXPECT_EQ(seen, QStringList{QString()});
    }
}

// The validator gets the outer spaces while the caller does not, so a validator that cares about
// them has to trim for itself. The single entry in the list also shows that it ran on submit and
// not on each key.
TEST(TextPrompts, ValidatorSeesTheTextAsTypedAndTheAnswerIsTrimmed) {
    Screen s;
    QStringList seen;
    TextDialogOptions options = textOptions(QStringLiteral("Nota"));
    options.validator = acceptingAll(seen);
    auto task = textDialog(&s.navigator, options);
    s.typeInField(QStringLiteral("  sin hielo "));
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(awaitTask(std::move(task)), QStringLiteral("sin hielo"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("  sin hielo ")});
}

TEST(TextPrompts, TouchKeyboardTypesAndTheSheetKeepsItsContentWhole) {
    Screen s;
    auto task = textDialog(&s.navigator, textOptions(QStringLiteral("Nota")));
    Sheet* sheet = s.navigator.topSheet();
    // The keys are named in lower case, but the field ends up with "Sin hielo": the touch keyboard
    // capitalises the first letter by itself.
    for (const char* key : {"s", "i", "n", "space", "h", "i", "e", "l", "o"})
        s.click(QStringLiteral("text-key-") + QLatin1String(key));
    EXPECT_EQ(s.find<QLineEdit>(QStringLiteral("promptField"))->text(), QStringLiteral("Sin hielo"));

    // Height and button position are taken with the touch keys showing, then compared once they
    // are hidden. The sheet has to keep the room they took up.
    const int withKeyboard = sheet->height();
    QWidget* accept = s.find<QWidget>(QStringLiteral("promptYes"));
    const QPoint acceptAt = accept->mapTo(&s.navigator, QPoint(0, 0));
    terminalUsesPhysicalKeyboard().set(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.find<QWidget>(QStringLiteral("text-key-space"))->isVisible());
    EXPECT_EQ(sheet->height(), withKeyboard);
    EXPECT_EQ(accept->mapTo(&s.navigator, QPoint(0, 0)), acceptAt)
        << "a physical key moves no button from under the finger";
    terminalUsesPhysicalKeyboard().set(false);
    EXPECT_EQ(sheet->height(), withKeyboard);

    // Empties the field, so the required check fails and the error line appears with the touch
    // keys back on screen, when space is tightest.
    s.click(QStringLiteral("text-key-clear"));
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(s.error(QStringLiteral("promptError")), QStringLiteral("Completa este campo."));
    EXPECT_GE(sheet->height(), sheet->sizeHint().height())
        << "the error line pushes nothing out of the sheet";
    EXPECT_TRUE(s.find<QWidget>(QStringLiteral("text-key-space"))->isVisible());
    s.click(QStringLiteral("promptNo"));
    EXPECT_EQ(awaitTask(std::move(task)), std::nullopt);
}

// A secret text gets the PIN sheet's entry instead of the text field, so its errors appear under
// the PIN identifiers.
TEST(TextPrompts, SecretTextUsesThePinPad) {
    Screen s;
    TextDialogOptions options = textOptions(QStringLiteral("Clave"), true, true);
    auto task = textDialog(&s.navigator, options);
    EXPECT_EQ(s.find<QPushButton>(QStringLiteral("promptYes"))->text(), QStringLiteral("Guardar"));
    EXPECT_FALSE(s.find<QLineEdit>(QStringLiteral("promptField")));
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(s.error(QStringLiteral("pin-entry-error")), QStringLiteral("Completa este campo."));
    // Two digits are enough here: the rule of 6 to 12 digits belongs to real PINs, and a secret
    // text only has to be filled in.
    s.tapPin(QStringLiteral("42"));
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(awaitTask(std::move(task)), QStringLiteral("42"));
}

TEST(TextPrompts, SessionChangeLeavesTheCallerWithNothing) {
    Screen s;
    TextDialogOptions options = textOptions(QStringLiteral("Nota"));
    auto task = textDialog(&s.navigator, options);
    // This text would pass the required check, so the missing answer comes from the change of
    // session alone.
    s.typeInField(QStringLiteral("hola"));
    TerminalAccess::instance().set(QStringLiteral("session-b"));
    ASSERT_EVENTUALLY(s.find<QWidget>(QStringLiteral("sessionChanged"))->isVisible());
    static_cast<TextSheet*>(s.navigator.topSheet())->submit();
    EXPECT_EQ(s.navigator.sheetCount(), 1);
    s.click(QStringLiteral("sessionChangedClose"));
    EXPECT_EQ(awaitTask(std::move(task)), std::nullopt);
}

TEST(AmountPrompts, TypedAmountsAsCents) {
    struct Case {
        const char* typed; // keys after opening; empty keeps the prefilled "0,00"
        std::optional<qint64> cents;
    };
    // A fresh Screen per case clears the physical-keyboard flag that typing sets. Comma and point
    // both mark the decimals, and one decimal counts as tenths, so 12,5 is 1250 cents.
    for (const Case c : {Case{"", 0}, Case{"12,5", 1250}, Case{"12.5", 1250}, Case{"7", 700}}) {
        Screen s;
        auto task = amountDialog(&s.navigator, QStringLiteral("Propina"), QStringLiteral("Importe"));
        // Typing replaces the prefilled amount instead of adding to it: 7 gives 700.
        s.typeInField(QString::fromLatin1(c.typed));
        s.click(QStringLiteral("promptYes"));
        EXPECT_EQ(awaitTask(std::move(task)), c.cents) << c.typed;
    }
}

TEST(AmountPrompts, RefusesWhatIsNotAnAmount) {
    Screen s;
    auto task = amountDialog(&s.navigator, QStringLiteral("Propina"), QStringLiteral("Importe"), 1250);
    EXPECT_EQ(s.find<QLineEdit>(QStringLiteral("promptField"))->text(), QStringLiteral("12,50"));
    // Three decimals are refused; the text is neither rounded nor read as a thousand.
    s.typeInField(QStringLiteral("1,234"));
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(s.error(QStringLiteral("promptError")),
              QStringLiteral("Usa un importe válido, por ejemplo 12,50."));
    EXPECT_EQ(s.navigator.sheetCount(), 1);
    QTest::keyClick(s.find<QLineEdit>(QStringLiteral("promptField")), Qt::Key_Escape);
    s.navigator.requestClose();
    EXPECT_EQ(awaitTask(std::move(task)), std::nullopt);
}

TEST(SheetPromptsInput, PromptsAnswerThroughTheSheets) {
    Screen s;
    SheetPrompts prompts(&s.navigator);
    auto pin = prompts.pin(PinRequest{QStringLiteral("Autoriza"), QString()});
    s.tapPin(QStringLiteral("123456"));
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(awaitTask(std::move(pin)), QStringLiteral("123456"));

    // The starting 300 cents show as 3,00 €. The first key tapped replaces them, so 4 , 2 5 gives
    // 425.
    AmountRequest request{QStringLiteral("Retirada"), 300};
    auto amount = prompts.amount(request);
    EXPECT_FALSE(s.find<QWidget>(QStringLiteral("text-keyboard"))) << "an amount takes the numeric pad";
    EXPECT_EQ(s.find<QLabel>(QStringLiteral("cash-amount-value"))->text(), QStringLiteral("3,00 €"));
    for (const char* key : {"4", ",", "2", "5"})
        s.click(QStringLiteral("cash-key-") + QLatin1String(key));
    s.click(QStringLiteral("cash-amount-accept"));
    EXPECT_EQ(awaitTask(std::move(amount)), 425);
}

TEST(SheetPromptsInput, TextRequestValidatesAndMayBeEmptied) {
    Screen s;
    SheetPrompts prompts(&s.navigator);
    TextRequest request;
    request.title = QStringLiteral("Descuento");
    request.label = QStringLiteral("Porcentaje");
    // This validator answers a plain string, where an empty one means no error, unlike the
    // optional that a FieldValidator returns.
    request.validator = [](const QString& text) {
        return text == QStringLiteral("0") ? QStringLiteral("Usa un porcentaje entre 1 y 100.") : QString();
    };
    auto refused = prompts.text(request);
    s.typeInField(QStringLiteral("0"));
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(s.error(QStringLiteral("promptError")), QStringLiteral("Usa un porcentaje entre 1 y 100."));
    s.click(QStringLiteral("promptNo"));
    EXPECT_EQ(awaitTask(std::move(refused)), std::nullopt);

    // The validator accepts an empty text, yet the prompt refuses it: in a TextRequest the
    // required check works alongside the validator, while in textDialog a validator replaces it.
    auto empty = prompts.text(request);
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(s.error(QStringLiteral("promptError")), QStringLiteral("Completa este campo.")) << "required";
    s.click(QStringLiteral("promptNo"));
    awaitTask(std::move(empty));

    request.required = false;
    // Starting from a filled field shows that clearing it counts as an answer, an empty string,
    // and is not mistaken for a cancel.
    request.initial = QStringLiteral("Nueces");
    auto emptied = prompts.text(request);
    s.find<QLineEdit>(QStringLiteral("promptField"))->clear();
    s.click(QStringLiteral("promptYes"));
    EXPECT_EQ(awaitTask(std::move(emptied)), QString());
}

TEST(ChoosePrompts, EmptyListOffersOnlyCancel) {
    Screen s;
    SheetPrompts prompts(&s.navigator);
    ChooseRequest request;
    request.title = QStringLiteral("Elige impresora");
    request.subtitle = QStringLiteral("Para la cocina");
    auto task = prompts.choose(request);
    EXPECT_EQ(s.find<QLabel>(QStringLiteral("promptEmpty"))->text(),
              QStringLiteral("No hay opciones disponibles."));
    // The subtitle was set in the request but is left out when there is nothing to choose from.
    EXPECT_FALSE(s.find<QWidget>(QStringLiteral("promptSubtitle")));
    EXPECT_FALSE(s.find<QWidget>(QStringLiteral("promptOption0")));
    s.click(QStringLiteral("promptNo"));
    EXPECT_EQ(awaitTask(std::move(task)), std::nullopt);
}

TEST(ChoosePrompts, OneRowPerItemUnderTheSubtitle) {
    Screen s;
    SheetPrompts prompts(&s.navigator);
    ChooseRequest request;
    request.title = QStringLiteral("Camarero");
    request.subtitle = QStringLiteral("Se asignará a la mesa 4");
    // The & normally marks a shortcut letter in Qt button text, and the last name is too long for
    // one line of a 400 px sheet, so both put the row's label to the test.
    request.options =
        QStringList{QStringLiteral("Ana"), QStringLiteral("Luis & Marta"),
                    QStringLiteral("Un nombre muy largo que de ningún modo cabe en una sola línea")};
    auto task = prompts.choose(request);
    EXPECT_EQ(s.navigator.topSheet()->width(), 400);
    EXPECT_TRUE(s.find<QLabel>(QStringLiteral("promptSubtitle"))->isVisible());
    for (int i = 0; i < request.options.size(); ++i) {
        auto* row = s.find<QPushButton>(QStringLiteral("promptOption%1").arg(i));
        ASSERT_TRUE(row && row->isVisible()) << i;
        // A row whose size hint is wider than the row itself would be cutting its text.
        EXPECT_LE(row->sizeHint().width(), row->width()) << "label cut: " << qPrintable(request.options[i]);
        EXPECT_GE(row->height(), 56) << i;
    }
    s.click(QStringLiteral("promptOption1"));
    EXPECT_EQ(awaitTask(std::move(task)), 1);

    // A row that does not apply keeps its place, shown but not to be chosen.
    s.touchPage();
    // Holds row indices. Disabling row 1 does not renumber the others, so tapping the third row
    // still answers 2.
    request.disabled = {1};
    auto keeps = prompts.choose(request);
    auto* disabled = s.find<QPushButton>(QStringLiteral("promptOption1"));
    ASSERT_TRUE(disabled && disabled->isVisible());
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_TRUE(s.find<QPushButton>(QStringLiteral("promptOption2"))->isEnabled());
    s.click(QStringLiteral("promptOption2"));
    EXPECT_EQ(awaitTask(std::move(keeps)), 2);

    // Starts a new flow, so that the untouched choice can be dismissed from outside.
    s.touchPage();
    auto dismissed = prompts.choose(request);
    s.tapOutside();
    EXPECT_EQ(awaitTask(std::move(dismissed)), std::nullopt);
}

// A confirmation answers a bool, so a tap outside and a cancel both come back as false and the
// caller cannot tell them apart.
TEST(ConfirmPrompts, OnlyTheConfirmButtonAnswersYes) {
    Screen s;
    SheetPrompts prompts(&s.navigator);
    const ConfirmRequest request{QStringLiteral("Anular ticket"), QStringLiteral("¿Seguro?"),
                                 QStringLiteral("Confirmar")};
    auto outside = prompts.confirm(request);
    s.tapOutside();
    EXPECT_FALSE(awaitTask(std::move(outside)));
    auto cancelled = prompts.confirm(request);
    s.click(QStringLiteral("promptNo"));
    EXPECT_FALSE(awaitTask(std::move(cancelled)));
    auto confirmed = prompts.confirm(request);
    s.click(QStringLiteral("promptYes"));
    EXPECT_TRUE(awaitTask(std::move(confirmed)));
}
