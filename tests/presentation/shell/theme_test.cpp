#include "presentation/shell/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace norvan;

// A form scrolled with the wheel over a closed drop-down scrolls on; the choice under the pointer
// stays (a printer's code page once changed twice that way).
TEST(Theme, AClosedDropDownLeavesTheWheelToTheFormAroundIt) {
    applyTheme(ThemeMode::light);
    QComboBox combo;
    combo.addItems({QStringLiteral("PC858"), QStringLiteral("PC850"), QStringLiteral("WPC1252")});
    combo.setCurrentIndex(1);
    combo.resize(300, 56);
    combo.show();
    for (const int delta : {-120, 120}) {
        QWheelEvent wheel(QPointF(20, 20), combo.mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.ignore(); // as the dispatch of a real wheel event starts
        QApplication::sendEvent(&combo, &wheel);
        EXPECT_EQ(combo.currentIndex(), 1) << delta;
        EXPECT_FALSE(wheel.isAccepted()) << "passed on to the scrolling form";
    }
}

TEST(Theme, EveryRoleHasANameAndAColourInBothThemes) {
    QSet<QString> names;
    for (int i = 0; i < kRoleCount; ++i) {
        const Role role = Role(i);
        const QString name = roleName(role);
        EXPECT_TRUE(name.size() > 2 && !names.contains(name)) << i;
        names.insert(name);
        for (const bool dark : {false, true}) {
            const QColor color = themeColor(role, dark);
            ASSERT_TRUE(color.isValid()) << name.toStdString();
            // A style sheet gets the same colour, its alpha too.
            EXPECT_EQ(QColor::fromString(themed(name, dark)), color) << name.toStdString() << dark;
        }
    }
}

// The screens that already had a dark variant keep it in the dark table.
TEST(Theme, TheDarkTableDiffersWhereAScreenHadADarkVariant) {
    for (const Role role : {Role::background,
                            Role::surface,
                            Role::ink,
                            Role::placeholderInk,
                            Role::disabledInk,
                            Role::filled,
                            Role::errorBand,
                            Role::onErrorBand,
                            Role::cautionContainer,
                            Role::onCautionContainer,
                            Role::accent,
                            Role::onAccent,
                            Role::accentContainer,
                            Role::onAccentContainer,
                            Role::secondaryContainer,
                            Role::onSecondaryContainer,
                            Role::dangerContainer,
                            Role::onDangerContainer,
                            Role::keySurface,
                            Role::keyInk,
                            Role::keyError})
        EXPECT_NE(themeColor(role, true), themeColor(role, false)) << roleName(role).toStdString();
    EXPECT_NE(posPalette(true).color(QPalette::Window), posPalette(false).color(QPalette::Window));
}

TEST(Theme, AStyleSheetGetsEachRoleItNamesAndKeepsTheRest) {
    EXPECT_EQ(
        themed(QStringLiteral("QLabel { color: {danger}; border: 1px solid {divider}; } {nothing}"), false),
        QStringLiteral("QLabel { color: #b3261e; border: 1px solid #d6dae3; } {nothing}"));
    EXPECT_EQ(themed(QStringLiteral("#x { background: {errorBand}; }"), true),
              QStringLiteral("#x { background: #8c1d18; }"));
}

// A colour the screens draw is a role of the theme and an icon comes from symbolIcon or
// paintedIcon; only the files below keep literal colours, each for a reason of its own.
TEST(Theme, ScreensNameNoColourOfTheirOwn) {
    const QFileInfo self(QStringLiteral(__FILE__));
    const QString root = self.absoluteDir().absoluteFilePath(QStringLiteral("../../../src/presentation"));
    if (!self.isAbsolute() || !QFileInfo::exists(root))
        GTEST_SKIP() << "the sources are not where this file was compiled from";
    const QSet<QString> kept{
        QStringLiteral("shell/theme.cpp"),                      // the tables themselves
        QStringLiteral("floor/floor_item_shape.cpp"),           // an item kind's own colour
        QStringLiteral("floor/floor_editor_panels.cpp"),        // the colours an owner picks from
        QStringLiteral("staff/staff_panel_model.cpp"),          // the colours an owner picks from
        QStringLiteral("catalogue/config_dialog_model.cpp"),    // the colours an owner picks from
        QStringLiteral("catalogue/button_arrangement_model.h"), // a product's stored default colour
        QStringLiteral("sale/catalogue_panel.cpp"),             // the same default; ink picked by contrast
        QStringLiteral("floor/floor_tiles.cpp"),       // ink picked by contrast over a tariff's colour
        QStringLiteral("printing/ticket_preview.cpp"), // ink on paper
        QStringLiteral("printing/ticket_designer_page_sections.cpp"), // the logo as on paper
        QStringLiteral("handheld/pair_qr.cpp"),                       // a QR code is black on white
        QStringLiteral("handheld/pda_download_sheet.cpp"),            // the white behind a QR code
        QStringLiteral("platform/platform_page.cpp"),                 // the white behind a QR code
    };
    const QRegularExpression literal(QStringLiteral(
        R"re(QColor\((0x|\d|"|Qt::(?!transparent))|fromRgba\(0x|0x[Ff]{2}[0-9A-Fa-f]{6}\b|#[0-9a-fA-F]{3,8}\b|)re"
        R"re(Qt::(red|green|blue|white|black|gray|yellow)\b|:\s*(white|black)\b|"(white|black)"|)re"
        R"re(standardIcon|QIcon::fromTheme)re"));
    QStringList found;
    for (QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        int line = 0;
        for (const QByteArray& text : file.readAll().split('\n')) {
            ++line;
            const QRegularExpressionMatch match = literal.match(QString::fromUtf8(text));
            if (!match.hasMatch() ||
                (kept.contains(name) && !match.captured().contains(QStringLiteral("Icon"))))
                continue;
            found << QStringLiteral("%1:%2: %3").arg(name).arg(line).arg(match.captured());
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
