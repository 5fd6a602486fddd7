/*
 * Edits one ticket design, held as JSON, step by step through the design_edits functions and
 * checks what the edits leave behind. The steps share that design, so a later check relies on the
 * earlier moves.
 */
#include "domain/ticket_design.h"
#include "presentation/printing/design_edits.h"

#include <gtest/gtest.h>

using namespace norvan;

TEST(DesignEditsTest, HeaderFooterAndQrEdits) {
    Json design = ticketDesignDefaults(QStringLiteral("ticket"));
    design["header"][2]["text"] = "tercera";
    design["header"][2]["bold"] = true;
    design_edits::moveHeaderLineUp(design, 2);
    EXPECT_EQ(design["header"][1]["text"], "tercera");
    EXPECT_EQ(design["header"][1]["bold"], true);
    design_edits::moveHeaderLineUp(design, 0);
    EXPECT_EQ(design["header"][1]["text"], "tercera") << "the first line stays";

    // A line without the key counts as not bold, so the first toggle writes true and the second
    // false.
    design["header"][0].erase("bold");
    design_edits::toggleBold(design, 0);
    EXPECT_EQ(design["header"][0]["bold"], true);
    design_edits::toggleBold(design, 0);
    EXPECT_EQ(design["header"][0]["bold"], false);

    // Day 5 goes in before day 1, yet the list comes back ascending.
    const Json fridayThenMonday =
        design_edits::daysWith(design_edits::daysWith(Json::array(), 5, true), 1, true);
    EXPECT_EQ(fridayThenMonday, Json::parse("[1, 5]"));
    EXPECT_EQ(design_edits::daysWith(fridayThenMonday, 1, false), Json::parse("[5]"));

    design["qr"] = Json{{"type", "wifi"}, {"value", "BarLuna"}, {"password", "secreta"}, {"caption", ""}};
    design_edits::setQrType(design, QStringLiteral("web"));
    EXPECT_EQ(design["qr"]["value"], "BarLuna");
    EXPECT_EQ(design["qr"]["password"], "secreta") << "kept; the save empties it";

    // The line moved up to index 1 earlier goes, leaving three of the four.
    design_edits::removeListEntry(design, "header", 1);
    EXPECT_EQ(design["header"].size(), 3u);
    EXPECT_NE(design["header"][1]["text"], "tercera");
}
