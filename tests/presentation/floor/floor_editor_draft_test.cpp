/*
 * Tests the plan editor's draft, which loads zones, tables and drawings through a reader, holds
 * edits in memory and sends them to the store on save. The fixture's store already has zones and
 * tables, and a draft is opened over it after any setup the test needs. Answers to dialogs are
 * scripted before the task that asks for them is awaited. The tests follow the count of unsaved
 * changes, the error message and the operation id. The last ones check the functions that propose
 * names and places for new elements.
 */
#include "presentation/floor/floor_editor_draft.h"

#include "data/floor/floor_layout_operations.h"
#include "presentation/main/signed_in_state.h"

#include <QSignalSpy>

using namespace norvan;

namespace {

// Tables of these names, nothing else set.
QList<DiningTable> namedTables(const QStringList& names) {
    QList<DiningTable> list;
    for (const QString& name : names) {
        DiningTable table;
        table.name = name;
        list.append(table);
    }
    return list;
}

class FloorEditorDraftTest : public test::SignedInState {
protected:
    // The draft is loaded before it is returned. Passing another reader replaces what comes from
    // the store, which is how an empty plan and a failing read are produced.
    std::unique_ptr<FloorEditorDraft>
    open(std::optional<QString> roomId = QStringLiteral("salon"),
         const FloorEditorDraft::Reader& reader = FloorEditorDraft::readPlan) {
        auto draft = std::make_unique<FloorEditorDraft>(*store, std::move(roomId));
        draft->load(reader);
        return draft;
    }
    // Looks through every zone and takes the first table with that name. The second lookup, by id,
    // returns the draft's own entry instead of an element of the list being walked. Callers that
    // need the old values after an edit take a copy.
    const DiningTable& table(const FloorEditorDraft& draft, const QString& name) {
        for (const DiningTable& candidate : draft.draftTables().values()) {
            if (candidate.name == name)
                return *draft.draftTables().find(candidate.id);
        }
        // Ends the test with a clear failure when the name is wrong, as there is no table to refer
        // to.
        throw std::runtime_error("no such table");
    }
    // Leaves the table selected, and later calls of update() in the tests rely on that.
    void rename(FloorEditorDraft& draft, const QString& from, const QString& to) {
        draft.select(table(draft, from).id);
        draft.update([&](DiningTable& changed) { changed.name = to; });
    }
};

} // namespace

TEST_F(FloorEditorDraftTest, OpensOnTheGivenZoneElseTheFirst) {
    // Read from the store instead of written out, so the expectation follows the order of the
    // seeded zones.
    const QString first = store->rooms().first().id;
    const struct {
        std::optional<QString> given;
        QString shown;
    } cases[] = {{QStringLiteral("terraza"), QStringLiteral("terraza")},
                 {QStringLiteral("gone"), first},
                 {std::nullopt, first}};
    for (const auto& one : cases) {
        const auto draft = open(one.given);
        EXPECT_EQ(draft->currentRoomId(), one.shown);
        EXPECT_EQ(draft->field(FloorEditorDraft::Field::roomName), draft->room()->name);
        EXPECT_EQ(draft->changes(), 0);
    }
    // A plan that was read but has no zones can still be edited, unlike the failed read in the
    // next test.
    const auto empty = open(QStringLiteral("salon"), [](PosStore&) { return FloorEditorDraft::Plan{}; });
    EXPECT_FALSE(empty->currentRoomId());
    EXPECT_TRUE(empty->editable());
}

TEST_F(FloorEditorDraftTest, AFailedReadLeavesAnEmptyDraftThatCannotBeDrawnOn) {
    // The exception must not leave load(): it ends up as a message and a draft that is no longer
    // loading.
    const auto draft = open(QStringLiteral("salon"),
                            [](PosStore&) -> FloorEditorDraft::Plan { throw std::runtime_error("disk"); });
    EXPECT_FALSE(draft->loading());
    EXPECT_FALSE(draft->editable());
    EXPECT_EQ(draft->errorMessage(),
              QStringLiteral("No se pudo leer el plano. Cierra y vuelve a intentarlo."));
    // Both calls have to do nothing; had either worked, the count below would not be 0.
    draft->addRoom();
    draft->addTable();
    EXPECT_EQ(draft->changes(), 0);
    EXPECT_FALSE(draft->save());
}

TEST_F(FloorEditorDraftTest, ChangesCountWhatASaveWouldSendOnce) {
    const auto draft = open();
    // Renamed and typed back: nothing to send.
    rename(*draft, QStringLiteral("M1"), QStringLiteral("Ventana"));
    EXPECT_EQ(draft->changes(), 1);
    // Acts on the table that rename() left selected. The count compares with the saved state, so
    // going back to the old name takes the change away.
    draft->update([](DiningTable& changed) { changed.name = QStringLiteral("M1"); });
    EXPECT_EQ(draft->changes(), 0);

    // Added, changed twice, archived again: never counted.
    draft->addTable();
    // Adding selects the new table. Its id is copied here because the table will be gone from the
    // draft after archiving.
    const QString added = *draft->selectedTableId();
    EXPECT_EQ(draft->selected()->name, QStringLiteral("M7"));
    draft->update([](DiningTable& changed) { changed.seats = 8; });
    // Still one change, because an added table is sent once with its latest values.
    EXPECT_EQ(draft->changes(), 1);
    draft->archiveTable(added);
    EXPECT_EQ(draft->changes(), 0);
    EXPECT_FALSE(draft->draftTables().contains(added));

    // Saved, edited, archived: once, as archived only, its edits dropped.
    const DiningTable m2 = table(*draft, QStringLiteral("M2"));
    rename(*draft, QStringLiteral("M2"), QStringLiteral("Rincón"));
    draft->archiveTable(m2.id);
    EXPECT_EQ(draft->changes(), 1);
    EXPECT_TRUE(draft->changedTables().isEmpty());
    EXPECT_EQ(draft->archivedSavedTables(), QSet<QString>{m2.id});
    // The saved table stays in the draft under its id, with the values it had before the rename.
    EXPECT_EQ(*draft->draftTables().find(m2.id), m2);
    EXPECT_FALSE(draft->selected());
}

TEST_F(FloorEditorDraftTest, ATableNameMustBeFilledShortAndUniqueInItsZone) {
    const auto draft = open();
    const struct {
        QString name;
        std::optional<QString> problem;
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("Escribe un nombre.")},
        {QString(25, QLatin1Char('x')), QStringLiteral("Hasta 24 caracteres.")},
        {QStringLiteral("  ") + QString(24, QLatin1Char('x')) + QStringLiteral(" "), std::nullopt},
        {QStringLiteral(" m2 "), QStringLiteral("Ya hay una mesa con este nombre en la zona.")},
        {QStringLiteral("T1"), std::nullopt}, // of another zone
    };
    for (const auto& one : cases) {
        // The candidate is a copy that is not put into the draft, so one case cannot influence the
        // next. Names are trimmed first: 24 letters with three spaces around them pass, and \" m2
        // \" collides with M2 regardless of case.
        DiningTable named = table(*draft, QStringLiteral("M1"));
        named.name = one.name;
        EXPECT_EQ(draft->nameProblem(named), one.problem) << one.name.toStdString();
    }
    // Accents fold too.
    draft->putTable([&] {
        DiningTable other = table(*draft, QStringLiteral("M3"));
        other.name = QStringLiteral("Jardín");
        return other;
    }());
    // JARDIN and Jardín count as the same name, differing just in case and accent.
    DiningTable named = table(*draft, QStringLiteral("M1"));
    named.name = QStringLiteral("JARDIN");
    EXPECT_TRUE(draft->nameProblem(named));

    // The save refuses on the first broken name, before the store.
    rename(*draft, QStringLiteral("M1"), QString());
    EXPECT_FALSE(draft->save());
    // The message starts with the table's name, which is empty here, so it begins with the colon.
    EXPECT_EQ(draft->errorMessage(), QStringLiteral(": Escribe un nombre."));
    // The refusal comes before an operation is started, so there is no id to repeat.
    EXPECT_FALSE(draft->operationId());
    // M1 is still selected from the rename above, so this gives it the overlong name.
    draft->update([](DiningTable& changed) { changed.name = QString(25, QLatin1Char('y')); });
    EXPECT_FALSE(draft->errorMessage()); // an edit clears it
    EXPECT_FALSE(draft->save());
    EXPECT_EQ(draft->errorMessage(),
              QString(25, QLatin1Char('y')) + QStringLiteral(": Hasta 24 caracteres."));
}

TEST_F(FloorEditorDraftTest, ASaveSendsEveryChangeInOneCall) {
    const auto draft = open();
    // Copied before the move; its id finds the table in the store later.
    const DiningTable m1 = table(*draft, QStringLiteral("M1"));
    draft->putTable([&] {
        DiningTable moved = m1;
        moved.gridX = 400;
        moved.gridY = 300;
        return moved;
    }());
    // The answer must be waiting before addItem() asks which kind of drawing to add. The function
    // passed along supplies the visible part of the plan to place it in.
    prompts.script(QStringLiteral("planta"));
    test::awaitTask(draft->addItem(prompts, [] { return QRectF(0, 0, 1000, 800); }));
    const QString plant = *draft->selectedItemId();
    draft->showRoom(QStringLiteral("terraza"));
    prompts.script(true);
    test::awaitTask(draft->archiveRoom(prompts));
    EXPECT_EQ(
        prompts.asked().last().text,
        QStringLiteral("Se retirarán esta zona, sus 6 mesas libres y sus dibujos al guardar el plano. Los "
                       "tickets y el historial no se borran. Las mesas con cuentas abiertas no se pueden "
                       "retirar."));
    // The draft must not go on showing a zone that has been withdrawn.
    EXPECT_NE(draft->currentRoomId(), QStringLiteral("terraza"));
    // One moved table, one new drawing, one withdrawn zone and its six tables make 9.
    EXPECT_EQ(draft->changes(), 1 + 1 + 1 + 6);

    ASSERT_TRUE(draft->save());
    // Read back from the store, not from the draft, to see what was really written. The flag is
    // needed because the moved table may come at any place in the list.
    bool moved = false;
    for (const DiningTable& stored : store->tables()) {
        moved = moved || (stored.id == m1.id && stored.gridX == 400 && stored.gridY == 300);
        EXPECT_NE(stored.roomId, QStringLiteral("terraza"));
    }
    EXPECT_TRUE(moved);
    const QList<FloorItem> items = FloorLayoutOperations(*store).floorItems();
    ASSERT_EQ(items.size(), 1);
    // Compares the whole drawing as stored with the one in the draft, not just its id.
    EXPECT_EQ(items.first(), *draft->draftItems().find(plant));
    for (const Room& room : store->rooms())
        EXPECT_NE(room.id, QStringLiteral("terraza"));
}

TEST_F(FloorEditorDraftTest, ARefusedSaveKeepsTheDraftAndItsOperationUntilTheNextEdit) {
    const auto draft = open();
    draft->renameRoom(QStringLiteral("terraza ")); // the store's own check, not the editor's
    // The editor knows about the clash, yet save() does not stop on it, so the refusal and its
    // different wording come from the store.
    EXPECT_EQ(draft->roomNameProblem(*draft->room()), QStringLiteral("Ya hay una zona con este nombre."));
    EXPECT_FALSE(draft->save());
    EXPECT_EQ(draft->errorMessage(), QStringLiteral("Ya hay una zona llamada «terraza»."));
    const std::optional<QString> first = draft->operationId();
    ASSERT_TRUE(first);
    // The rename is still waiting to be saved after the refusal.
    EXPECT_EQ(draft->changes(), 1);
    EXPECT_FALSE(draft->save());
    // Trying again without an edit repeats the same operation under the same id instead of
    // starting another.
    EXPECT_EQ(draft->operationId(), first);

    // Selecting and filling the fields are no edits.
    draft->select(table(*draft, QStringLiteral("M1")).id);
    draft->syncRoomName();
    EXPECT_EQ(draft->operationId(), first);
    EXPECT_TRUE(draft->errorMessage());

    draft->select(std::nullopt);
    draft->renameRoom(QStringLiteral("Comedor"));
    // An edit changes what would be sent, so the old id no longer fits and is dropped.
    EXPECT_FALSE(draft->operationId());
    ASSERT_TRUE(draft->save());
    EXPECT_NE(draft->operationId(), first);
}

TEST_F(FloorEditorDraftTest, DiscardingAsksOnlyWithChanges) {
    const auto draft = open();
    // Without changes the answer is yes at once, and the empty list of questions shows that no
    // dialog appeared.
    EXPECT_TRUE(test::awaitTask(draft->confirmDiscard(prompts)));
    EXPECT_TRUE(prompts.asked().isEmpty());
    draft->addTable();
    // Scripted as a refusal, so the draft and its one change remain for the next question, which
    // then counts the new zone too and uses the plural.
    prompts.script(false);
    EXPECT_FALSE(test::awaitTask(draft->confirmDiscard(prompts)));
    EXPECT_EQ(prompts.asked().last().text,
              QStringLiteral("Hay 1 cambio sin guardar en el plano. Si lo descartas, el salón queda "
                             "como estaba."));
    draft->addRoom();
    prompts.script(false);
    EXPECT_FALSE(test::awaitTask(draft->confirmDiscard(prompts)));
    const ScriptedPrompts::Asked asked = prompts.asked().last();
    EXPECT_EQ(asked.title, QStringLiteral("¿Descartar los cambios?"));
    EXPECT_EQ(asked.text,
              QStringLiteral("Hay 2 cambios sin guardar en el plano. Si los descartas, el salón queda "
                             "como estaba."));
    EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Descartar"), QStringLiteral("Seguir editando")}));
}

TEST_F(FloorEditorDraftTest, ZonesAreAddedWithTheCurrentTariffAndWithdrawnWithTheirDrawings) {
    const auto draft = open(QStringLiteral("terraza"));
    draft->addRoom();
    EXPECT_EQ(draft->room()->name, QStringLiteral("Zona 4"));
    // The new zone takes its tariff from the zone shown when it was added, here terraza.
    EXPECT_EQ(draft->room()->tariffId, QStringLiteral("terraza"));
    EXPECT_EQ(draft->field(FloorEditorDraft::Field::roomName), QStringLiteral("Zona 4"));
    const QString added = *draft->currentRoomId();

    // Its first table continues the terminal's numbering, and goes again with the zone.
    draft->addTable();
    EXPECT_EQ(draft->selected()->name, QStringLiteral("M7"));
    // Archived first so that the question below finds a zone without tables.
    draft->archiveTable(*draft->selectedTableId());

    // No tables: "sus 0 mesas libres"; a new zone leaves no trace.
    prompts.script(true);
    test::awaitTask(draft->archiveRoom(prompts));
    EXPECT_THAT(prompts.asked().last().text.toStdString(), testing::HasSubstr("sus 0 mesas libres"));
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Retirar «Zona 4»"));
    // The zone and its table existed just in the draft, so adding and withdrawing them cancel out.
    EXPECT_EQ(draft->changes(), 0);
    EXPECT_NE(draft->currentRoomId(), added);

    // One table: "su mesa libre"; a zone with an open account is not withdrawn.
    draft->showRoom(QStringLiteral("terraza"));
    // Leaves the first table in place. mid(1) is a list of its own, so archiving while walking
    // through it does not disturb the loop.
    for (const DiningTable& table : draft->roomTables(QStringLiteral("terraza")).mid(1))
        draft->archiveTable(table.id);
    // The withdrawal is declined; the wording of the question is what matters here.
    prompts.script(false);
    test::awaitTask(draft->archiveRoom(prompts));
    EXPECT_THAT(prompts.asked().last().text.toStdString(), testing::HasSubstr("esta zona, su mesa libre y"));
}

TEST_F(FloorEditorDraftTest, AnOpenAccountKeepsItsTableInItsZone) {
    // The account is opened before the draft is loaded, so the table is already occupied when the
    // editing starts.
    openAccount(QStringLiteral("o1"), QStringLiteral("M2"), QStringLiteral("M2"));
    const auto draft = open();
    const DiningTable m2 = table(*draft, QStringLiteral("M2"));
    draft->select(m2.id);
    // Neither the move nor the archiving that follows may take effect, hence the count of 0 after
    // both.
    draft->moveTableToRoom(QStringLiteral("terraza"));
    draft->archiveTable(m2.id);
    EXPECT_EQ(draft->changes(), 0);
    // Copying is allowed, as it leaves the occupied table alone. The copy gets the next free name
    // in the same zone.
    draft->duplicate(m2.id);
    EXPECT_EQ(draft->selected()->name, QStringLiteral("M7"));
    EXPECT_EQ(draft->selected()->roomId, QStringLiteral("salon"));
    EXPECT_EQ(draft->changes(), 1);
}

TEST_F(FloorEditorDraftTest, TheExactSizeIsRoundedAndDroppedWithoutThePermission) {
    const auto draft = open();
    prompts.script(QStringLiteral("texto"));
    test::awaitTask(draft->addItem(prompts, [] { return QRectF(0, 0, 1000, 800); }));
    prompts.script(QSizeF(120.6, 45.4));
    test::awaitTask(draft->exactSize(prompts));
    // The question shows the present size, which is the one the new drawing was created with.
    EXPECT_EQ(prompts.asked().last().text, QStringLiteral("140 × 44"));
    // 120.6 rounds up to 121 and 45.4 down to 45.
    EXPECT_EQ(QSize(draft->selectedItem()->width, draft->selectedItem()->height), QSize(121, 45));

    // Nothing answered, or the permission gone while the dialog was open: nothing changes.
    prompts.script(QVariant());
    test::awaitTask(draft->exactSize(prompts));
    // Not awaited yet, and no answer is scripted, so the dialog stays open while another user
    // signs in. The answer then arrives without the permission, which shows that it is checked
    // again after the dialog and not just before it.
    auto asked = draft->exactSize(prompts);
    signInAs(waiterId);
    prompts.answer(QSizeF(300, 300));
    test::awaitTask(std::move(asked));
    EXPECT_EQ(QSize(draft->selectedItem()->width, draft->selectedItem()->height), QSize(121, 45));
}

TEST(FloorEditorNames, AFreeNameCountsUpTheLastDigits) {
    // A base that is free is returned as it is; otherwise its last number counts up until a name
    // is free. From M1 with M1, M2 and m3 taken that gives M4, ignoring case. A base without
    // digits gets a space and a number, and outer spaces are trimmed.
    const struct {
        QStringList taken;
        QString base;
        QString free;
    } cases[] = {
        {{QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("m3")},
         QStringLiteral("M1"),
         QStringLiteral("M4")},
        {{QStringLiteral("M2")}, QStringLiteral("M1"), QStringLiteral("M1")},
        {{QStringLiteral("Mesa 7")}, QStringLiteral("Mesa 7"), QStringLiteral("Mesa 8")},
        {{QStringLiteral("Barra")}, QStringLiteral("Barra"), QStringLiteral("Barra 1")},
        {{QStringLiteral("12")}, QStringLiteral("12"), QStringLiteral("13")},
        {{QStringLiteral("Terraza"), QStringLiteral("terraza 1")},
         QStringLiteral(" Terraza "),
         QStringLiteral("Terraza 2")},
        // A run too long to count from starts again at 1.
        {{}, QStringLiteral("T12345678901234567890"), QStringLiteral("T1")},
    };
    for (const auto& one : cases)
        EXPECT_EQ(freeName(namedTables(one.taken), one.base), one.free) << one.base.toStdString();
}

TEST(FloorEditorNames, ANewTableFollowsItsZonesNaming) {
    // The naming used by more of the zone's tables wins and is returned with the number 1: T is
    // used three times in the first case, and Mesa twice against one V in the second. Names that
    // are plain numbers give 1, and a zone without numbered names falls back to M1.
    const struct {
        QStringList zone;
        QString base;
    } cases[] = {
        {{QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("Barra"), QStringLiteral("T6")},
         QStringLiteral("T1")},
        {{QStringLiteral("Mesa 4"), QStringLiteral("V1"), QStringLiteral("Mesa 9")},
         QStringLiteral("Mesa 1")},
        {{QStringLiteral("12"), QStringLiteral("3")}, QStringLiteral("1")},
        {{QStringLiteral("Ventana"), QStringLiteral("Rincón")}, QStringLiteral("M1")},
        {{}, QStringLiteral("M1")},
    };
    for (const auto& one : cases)
        EXPECT_EQ(zoneNameBase(namedTables(one.zone)), one.base)
            << one.zone.join(QLatin1Char(',')).toStdString();
}

TEST_F(FloorEditorDraftTest, ANewTableInTerrazaCountsOnFromItsTables) {
    const auto draft = open(QStringLiteral("terraza"));
    QStringList names;
    for (const DiningTable& table : draft->roomTables(QStringLiteral("terraza")))
        names.append(table.name);
    // Without a T6 in the seeded zone, T7 would say nothing about counting on, so the test stops
    // here.
    ASSERT_THAT(names, testing::Contains(QStringLiteral("T6")));
    draft->addTable();
    EXPECT_EQ(draft->selected()->name, QStringLiteral("T7"));
}

TEST(FloorEditorPlaces, AFreeSpotLeavesRoomToTheRightAndBelow) {
    // On an empty plan the search starts at (40, 40).
    EXPECT_EQ(freeSpot({}, {}, 164, 154), QPointF(40, 40));
    DiningTable table;
    table.gridX = 40;
    table.gridY = 40;
    // A table of 164 starting at 40 ends at 204, so a spot at 240 leaves a gap of 36.
    EXPECT_EQ(freeSpot({table}, {}, 164, 154), QPointF(240, 40));
    const FloorItem wall{
        .kind = QStringLiteral("pared"), .gridX = 0, .gridY = 0, .width = 1200, .height = 1200};
    const FloorItem deep{
        .kind = QStringLiteral("pared"), .gridX = 0, .gridY = 1200, .width = 1200, .height = 1200};
    const FloorItem deeper{
        .kind = QStringLiteral("pared"), .gridX = 0, .gridY = 2400, .width = 1200, .height = 1200};
    const FloorItem deepest{
        .kind = QStringLiteral("pared"), .gridX = 0, .gridY = 3600, .width = 1200, .height = 600};
    // The four walls cover 1200 across and 4200 down without a gap. With nothing free in reach,
    // the starting spot is returned even though it is covered.
    EXPECT_EQ(freeSpot({}, {wall, deep, deeper, deepest}, 164, 154), QPointF(40, 40));
}

TEST(FloorEditorPlaces, ANewDrawingGoesNearTheMiddleOfTheView) {
    const QRectF view(0, 0, 1000, 800);
    // The middle of the view is (500, 400); taking off half of 60 gives (470, 370).
    EXPECT_EQ(freeSpotNear({}, {}, view, 60, 60), QPointF(470, 370));
    // Nothing free: centred on the view, in tens, never negative.
    const FloorItem wall{
        .kind = QStringLiteral("pared"), .gridX = 0, .gridY = 0, .width = 1200, .height = 1200};
    EXPECT_EQ(freeSpotNear({}, {wall}, view, 60, 60), QPointF(470, 370));
    // The middle is (-200, -100), which would put the corner at (-230, -130); both coordinates are
    // raised to 0.
    EXPECT_EQ(freeSpotNear({}, {wall}, QRectF(-500, -300, 600, 400), 60, 60), QPointF(0, 0));
    // The middle is (118.5, 121.5), so the corner would be (88.5, 91.5); rounding to tens gives 90
    // for both.
    EXPECT_EQ(freeSpotNear({}, {wall}, QRectF(100, 100, 37, 43), 60, 60), QPointF(90, 90));
    // Works on each coordinate by itself: the negative one becomes 0 and the other stays.
    EXPECT_EQ(clamp0(QPointF(-3, 7)), QPointF(0, 7));
}
