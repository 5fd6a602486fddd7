#pragma once

#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "presentation/main/screen_actions.h"
#include "presentation/prompts/scripted_prompts.h"
#include "support/await_task.h"
#include "support/scripted_main_context.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

namespace norvan::test {

// A set-up store with its owner signed in and the screen's actions registered, for features
// driven through a ScriptedMainContext.
class OwnerStoreFixture : public testing::Test {
protected:
    void SetUp() override {
        registerScreenActions();
        store = openBarLuna(temp.path());
    }

    TempDatabase temp;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
};

} // namespace norvan::test
