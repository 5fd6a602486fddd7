/*
 * Checks what the classic order panel shows and allows, worked out from an account and a set of
 * panel inputs without any widget. A test builds both, constructs a ClassicOrderModel from them
 * and reads its texts, flags, line entries and menus. After an input or the account changes, a new
 * model is built for the next check. The account holds the lines, payments and allergy; the inputs
 * hold what belongs to the screen, such as the multiplier, the chosen line, the signed-in state
 * and whether work is in progress.
 */
#include "presentation/sale/classic_order_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Arguments run quantity, sent, course. At the fixed 250 cents a unit, a line of 2 is worth 500,
// which is the figure the payment and amount checks rely on. The name repeats the id.
OrderLine line(const char* id, qint64 quantity, qint64 sent, qint64 course = 1, const char* details = "{}") {
    OrderLine result;
    result.id = QString::fromLatin1(id);
    result.name = result.id;
    result.quantity = quantity;
    result.sent = sent;
    result.unitCents = 250;
    result.course = course;
    result.details = Json::parse(details);
    return result;
}

// Gives the account an id, which is what sets it apart from the pending account in the first test.
TabOrder stored(QList<OrderLine> lines, qint64 paid = 0) {
    TabOrder account;
    account.id = QStringLiteral("a1");
    account.label = QStringLiteral("Mesa 4");
    account.guests = 2;
    account.lines = std::move(lines);
    account.paid = paid;
    return account;
}

QStringList keys(const QList<AccountMenuEntry>& entries) {
    QStringList out;
    for (const AccountMenuEntry& entry : entries)
        out.append(entry.key);
    return out;
}

TEST(ClassicOrderModelTest, APendingAccountShowsTheMultiplierAndGuestsOnly) {
    // A pending account has a label but no id and no lines. Its guests are therefore taken from
    // the inputs, and there is nothing yet to charge, repeat or list in a menu.
    TabOrder pending;
    pending.label = QStringLiteral("Barra");
    ClassicPanelInputs inputs;
    inputs.pendingGuests = 3;
    inputs.quantity = 3;
    const ClassicOrderModel model(pending, inputs);
    EXPECT_TRUE(model.menu().isEmpty());
    EXPECT_EQ(model.guestsText(), QStringLiteral("3 comensales"));
    EXPECT_EQ(model.multiplierText(), QStringLiteral("3 ×"));
    inputs.pendingGuests = 1;
    EXPECT_EQ(ClassicOrderModel(pending, inputs).guestsText(), QStringLiteral("1 comensal"));
    // Without a name for the tariff, the line falls back to its id; once the inputs carry a name,
    // that is shown instead.
    pending.tariffId = QStringLiteral("salon");
    EXPECT_EQ(ClassicOrderModel(pending, inputs).tariffLine(), QStringLiteral("Tarifa salon · IVA incluido"));
    inputs.tariffName = QStringLiteral("Salón");
    EXPECT_EQ(ClassicOrderModel(pending, inputs).tariffLine(), QStringLiteral("Tarifa Salón · IVA incluido"));
    EXPECT_FALSE(model.allergyShown());
    EXPECT_FALSE(model.repeatShown());
    EXPECT_FALSE(model.newRoundShown());
    EXPECT_FALSE(model.chargeEnabled());
    EXPECT_TRUE(model.entries().isEmpty());
}

TEST(ClassicOrderModelTest, MenuEntriesFollowWhatIsPaidPendingAndPlanned) {
    // Entries that stay enabled in the four cases, even when nobody is signed in. They come first
    // in the menu, so the expected lists can be joined in order.
    const QStringList always{"move", "moveUnits", "join", "separate", "newTableAccount"};
    struct Case {
        const char* name;
        qint64 paid;
        bool plan;
        bool signedIn;
        QStringList tail;
    };
    // Each tail lists the further entries enabled in that state. With nothing paid the account can
    // be cancelled; once 100 is paid "cancel" gives way to "correctPayment". At 500 the account is
    // fully paid, as 2 × 250 = 500, and there is nothing left to write off.
    const QList<Case> cases{
        {"nothing paid", 0, false, true, {"discount", "invite", "tariff", "cancel", "writeOff"}},
        {"part paid, plan",
         100,
         true,
         true,
         {"discount", "invite", "cancelPlan", "tariff", "correctPayment", "writeOff"}},
        {"all paid", 500, false, true, {"discount", "invite", "tariff", "correctPayment"}},
        {"not signed in", 0, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabOrder account = stored({line("l1", 2, 0)}, c.paid);
        // An amount per part is what marks a payment plan here, and it is what enables
        // "cancelPlan".
        if (c.plan)
            account.partAmount = 200;
        ClassicPanelInputs inputs;
        inputs.signedIn = c.signedIn;
        const QList<AccountMenuEntry> menu = ClassicOrderModel(account, inputs).menu();
        QStringList enabled;
        for (const AccountMenuEntry& entry : menu)
            if (entry.enabled)
                enabled.append(entry.key);
        EXPECT_EQ(enabled, always + c.tail);
        const QStringList tail{"discount",       "invite", "cancelPlan", "tariff",
                               "correctPayment", "cancel", "writeOff"};
        EXPECT_EQ(keys(menu), always + tail) << "every entry keeps its place";
    }
}

TEST(ClassicOrderModelTest, UnsentLaterCoursesMarchAndWait) {
    // Two lines share course 2, and the line of course 4 is already sent.
    const TabOrder account = stored({line("first", 1, 0, 1), line("second", 2, 0, 2), line("third", 1, 0, 3),
                                     line("again", 1, 0, 2), line("sent", 1, 1, 4)});
    ClassicPanelInputs inputs;
    inputs.sendsFromTerminal = true;
    const ClassicOrderModel model(account, inputs);
    // Course 2 is offered once although two lines wait in it. Course 1 needs no march, and course
    // 4 has no unit left to send.
    EXPECT_EQ(model.marchCourses(), (QList<qint64>{2, 3}));
    QHash<QString, QString> status;
    for (const ClassicLineEntry& entry : model.entries())
        status.insert(entry.lineId, entry.status);
    EXPECT_EQ(status.value("first"), QStringLiteral("Sin enviar"));
    EXPECT_EQ(status.value("second"), QStringLiteral("En espera de marchar"));
    EXPECT_EQ(status.value("sent"), QStringLiteral("Enviado 1/1"));
    EXPECT_EQ(model.sendText(), QStringLiteral("Enviar (1)")); // the held courses leave when marched

    // When this terminal does not send orders, neither the marches nor the send button is offered,
    // though the same units are still unsent.
    inputs.sendsFromTerminal = false;
    EXPECT_TRUE(ClassicOrderModel(account, inputs).marchCourses().isEmpty());
    EXPECT_FALSE(ClassicOrderModel(account, inputs).sendText());
}

TEST(ClassicOrderModelTest, LinesShowTheirAmountStatusAndButtons) {
    // Three lines of 2 × 250 = 500 cents, each with its own rule for the amount: the voided one
    // counts 0, the negative one turns to -500, and the discount of 100 leaves 400 on the one
    // served at the bar.
    OrderLine voided = line("voided", 2, 0);
    voided.voided = true;
    OrderLine negative = line("negative", 2, 2, 1, R"({"negative":true,"reason":"Rota"})");
    OrderLine bar = line("bar", 2, 2, 1, R"({"servedLocally":true})");
    bar.seat = 2;
    bar.discount = 100;
    const ClassicOrderModel model(stored({voided, negative, bar}), ClassicPanelInputs());
    QHash<QString, ClassicLineEntry> entries;
    for (const ClassicLineEntry& entry : model.entries()) {
        // entries() returns captions among the lines; they are skipped so that the table holds
        // just the lines by id.
        if (!entry.caption)
            entries.insert(entry.lineId, entry);
    }
    EXPECT_EQ(entries.value("voided").amount, 0);
    EXPECT_EQ(entries.value("negative").amount, -500);
    EXPECT_EQ(entries.value("bar").amount, 400);
    EXPECT_EQ(entries.value("bar").status, QStringLiteral("Atendido en barra"));
    // The colour goes with the status: a line served at the bar and a voided one with nothing sent
    // must not look alike.
    EXPECT_EQ(entries.value("bar").statusColor, 0xFFE3F2FDu);
    EXPECT_EQ(entries.value("voided").statusColor, 0xFFFFECB3u);
    EXPECT_EQ(entries.value("bar").seatText, QStringLiteral("Comensal 2"));
    EXPECT_EQ(entries.value("voided").seatText, QStringLiteral("Asignar comensal"));
    // A course is chosen only before any unit leaves.
    EXPECT_FALSE(entries.value("bar").courseEnabled);
    // Nothing of the voided line was sent, and that alone decides here: being voided does not lock
    // its course.
    EXPECT_TRUE(entries.value("voided").courseEnabled);
}

TEST(ClassicOrderModelTest, AnOpenBarRoundEnablesNewRoundAndBusyDisablesIt) {
    ClassicPanelInputs inputs;
    // A round counts as open while a line served at the bar has no "roundAt". Below, the same line
    // with that field set leaves no round to close, whatever text the field holds.
    const TabOrder open = stored({line("bar", 1, 1, 1, R"({"servedLocally":true})")});
    EXPECT_TRUE(ClassicOrderModel(open, inputs).newRoundEnabled());
    const TabOrder closed = stored({line("bar", 1, 1, 1, R"({"servedLocally":true,"roundAt":"x"})")});
    EXPECT_FALSE(ClassicOrderModel(closed, inputs).newRoundEnabled());
    // The open account is used again, so busy is the only thing that can switch the new round off.
    inputs.busy = true;
    EXPECT_FALSE(ClassicOrderModel(open, inputs).newRoundEnabled());
    EXPECT_FALSE(ClassicOrderModel(open, inputs).chargeEnabled());
}

// The recorded allergy is the account's to show at all times; the selected line, the one chosen
// while it lives, else the last live one, carries the controls.
TEST(ClassicOrderModelTest, TheAllergyAndTheSelectedLine) {
    OrderLine gone = line("gone", 1, 0);
    gone.voided = true;
    // The voided line is placed last on purpose: falling back to the last line must skip it and
    // land on "second".
    TabOrder account = stored({line("first", 1, 0), line("second", 2, 1), gone});
    ClassicPanelInputs inputs;
    EXPECT_FALSE(ClassicOrderModel(account, inputs).allergyText());
    account.allergy = QStringLiteral("Sin gluten (celiaca)");
    EXPECT_EQ(ClassicOrderModel(account, inputs).allergyText(),
              QStringLiteral("⚠ Alergia: Sin gluten (celiaca)"));
    // Collects the ids marked as selected in a list, so the checks also fail if two lines were
    // selected at once. It writes to the shared `inputs`, which keep the last choice after the
    // call.
    const auto selected = [&](const std::optional<QString>& chosen) {
        inputs.selectedLineId = chosen;
        QStringList ids;
        for (const ClassicLineEntry& entry : ClassicOrderModel(account, inputs).entries())
            if (entry.selected)
                ids.append(entry.lineId);
        return ids;
    };
    EXPECT_EQ(selected(std::nullopt), QStringList{QStringLiteral("second")});
    EXPECT_EQ(selected(QStringLiteral("first")), QStringList{QStringLiteral("first")});
    // Choosing a voided line is treated like choosing none.
    EXPECT_EQ(selected(QStringLiteral("gone")), QStringList{QStringLiteral("second")});
    // Its menu keeps every entry in its place; a course goes only before any unit left.
    ClassicLineEntry sent;
    for (const ClassicLineEntry& entry : ClassicOrderModel(account, inputs).entries())
        if (entry.lineId == QStringLiteral("second"))
            sent = entry;
    QStringList keys;
    QStringList disabled;
    // "second" has one of its two units sent, and now nobody is signed in. Only the seat can still
    // be changed, but the disabled entries must remain in the list.
    inputs.signedIn = false;
    for (const AccountMenuEntry& entry : ClassicOrderModel(account, inputs).lineMenu(sent)) {
        keys.append(entry.key);
        if (!entry.enabled)
            disabled.append(entry.key);
    }
    EXPECT_EQ(keys, (QStringList{"seat", "course", "price", "discount", "invite", "void"}));
    EXPECT_EQ(disabled, (QStringList{"course", "price", "discount", "invite", "void"}));
}

TEST(ClassicOrderModelTest, SeatsDefaultToTwelveWithoutGuests) {
    // With no guests recorded there are 12 seats plus the shared one, 13 in all. With 2 guests
    // there are 3 labels.
    EXPECT_EQ(seatLabels(0).size(), 13);
    EXPECT_EQ(seatLabels(0).first(), QStringLiteral("Compartido"));
    EXPECT_EQ(seatLabels(0).last(), QStringLiteral("Comensal 12"));
    EXPECT_EQ(seatLabels(2), (QStringList{"Compartido", "Comensal 1", "Comensal 2"}));
}

} // namespace
