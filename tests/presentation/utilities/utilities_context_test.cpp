/*
 * Checks that utilitiesRequest can build the list of entries, and openUtilities can run a chosen
 * one, against a scripted context instead of the full application state. Answers are queued on
 * prompts before openUtilities is awaited, and the context then records the names of the pages and
 * sheets opened, which the tests compare.
 */
#include "presentation/utilities/utilities_entries.h"
#include "support/owner_store_fixture.h"

using namespace norvan;

namespace {

// The actions catalogue reaches the screen through the context alone.
class UtilitiesContextTest : public test::OwnerStoreFixture {
protected:
    // The pointer leads into request.actions, so the request must outlive it. Null means not
    // listed at all, which the tests keep apart from listed but unavailable.
    static const UtilityAction* entry(const UtilitiesRequest& request, const QString& title) {
        for (const UtilityAction& action : request.actions) {
            if (action.title == title)
                return &action;
        }
        return nullptr;
    }
};

TEST_F(UtilitiesContextTest, TheChosenFeatureOpensOverAScriptedScreen) {
    test::ScriptedMainContext context(*store, prompts);
    prompts.script(QStringLiteral("Líneas eliminadas"));
    test::awaitTask(openUtilities(context, std::nullopt));
    prompts.script(QStringLiteral("Registro de jornada"));
    test::awaitTask(openUtilities(context, std::nullopt));
    EXPECT_EQ(context.pages, QStringList{QStringLiteral("simple-report-page")});
    EXPECT_EQ(context.sheets, QStringList{QStringLiteral("staff-panel")});

    const UtilitiesRequest request = utilitiesRequest(context, std::nullopt);
    EXPECT_EQ(request.initialSection, QStringLiteral("Documentos"));
    // Without an account on the sale the account's entries wait for one.
    ASSERT_TRUE(entry(request, QStringLiteral("Dividir cuenta")));
    EXPECT_FALSE(entry(request, QStringLiteral("Dividir cuenta"))->available());
    EXPECT_FALSE(entry(request, QStringLiteral("Salir de formación")));
}

TEST_F(UtilitiesContextTest, WhatTheSessionMayNotOpenIsGreyedWithItsReason) {
    test::ScriptedMainContext context(*store, prompts);
    // Refusal takes two forms below: one entry stays listed with a reason, the other is left out.
    context.mayOpen = false;
    const UtilitiesRequest request = utilitiesRequest(context, std::nullopt);
    const UtilityAction* lines = entry(request, QStringLiteral("Líneas eliminadas"));
    ASSERT_TRUE(lines);
    EXPECT_FALSE(lines->available());
    EXPECT_EQ(lines->reason(), QStringLiteral("Necesitas permiso para consultar informes"));
    EXPECT_FALSE(entry(request, QStringLiteral("Informe de consumo de personal")));

    // Answering with a greyed entry's title must still open no page.
    prompts.script(QStringLiteral("Líneas eliminadas"));
    test::awaitTask(openUtilities(context, std::nullopt));
    EXPECT_TRUE(context.pages.isEmpty());
}

} // namespace
