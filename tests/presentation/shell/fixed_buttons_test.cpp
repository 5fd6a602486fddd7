/*
 * Checks which fixed buttons a window shows and how much room pages leave for them. The width
 * gives the number that fit; the buttons hidden by options or not available in the session are
 * taken out first, and the rest are trimmed in a set order until they fit.
 */
#include "presentation/shell/fixed_buttons.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

const FixedButtonActions everything{true, true, true, true, true};

// Empty parts are skipped, so an empty text gives an empty list and not one empty name.
QStringList split(const char* names) {
    return QString::fromUtf8(names).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

TEST(FixedButtons, FittingByWidth) {
    // 1099 and 1100 lie on both sides of a step, from ten buttons to twelve. Even a width of 0
    // leaves five.
    const std::pair<double, int> cases[] = {{0, 5},     {659, 5},   {800, 7},   {1024, 10},
                                            {1099, 10}, {1100, 12}, {1280, 12}, {4000, 12}};
    for (const auto& [width, fit] : cases)
        EXPECT_EQ(FixedButtons::fitting(width), fit) << width;
}

TEST(FixedButtons, ShownButtonsTrimmedInTheirOrder) {
    struct Case {
        const char* what;
        FixedButtonActions actions;
        QSet<QString> hidden;
        double width;
        const char* shown;
    };
    // At 1099 ten fit, so Caja and Fichar go; at 800 seven fit, and Calculadora, Salón and Venta
    // go too. A hidden button takes no place in the count: without Caja eleven are left, so at
    // 1024 only Fichar has to go.
    const Case cases[] = {
        {"all at 1280",
         everything,
         {},
         1280,
         "Salón,Venta,Caja,Reposición,Acciones,Configuración,Notas,Servidor,Calculadora,Fichar,PIN,Más"},
        {"1099 keeps ten",
         everything,
         {},
         1099,
         "Salón,Venta,Reposición,Acciones,Configuración,Notas,Servidor,Calculadora,PIN,Más"},
        {"800", everything, {}, 800, "Reposición,Acciones,Configuración,Notas,Servidor,PIN,Más"},
        {"the trimming stops at the fit", everything, {}, 300, "Acciones,Configuración,Notas,PIN,Más"},
        {"options hide all but four",
         everything,
         {QStringLiteral("Salón"), QStringLiteral("Venta"), QStringLiteral("Caja"),
          QStringLiteral("Reposición"), QStringLiteral("Notas"), QStringLiteral("Servidor"),
          QStringLiteral("Calculadora"), QStringLiteral("Fichar")},
         1280,
         "Acciones,Configuración,PIN,Más"},
        {"nobody signed in", {false, false, true, true, true}, {}, 1280, "Notas,Servidor,Fichar"},
        {"nobody signed in, no clock", {true, false, false, true, false}, {}, 1280, "Notas"},
        {"Caja hidden, wide",
         everything,
         {QStringLiteral("Caja")},
         1280,
         "Salón,Venta,Reposición,Acciones,Configuración,Notas,Servidor,Calculadora,Fichar,PIN,Más"},
        {"Caja hidden, 1024: the next names go",
         everything,
         {QStringLiteral("Caja")},
         1024,
         "Salón,Venta,Reposición,Acciones,Configuración,Notas,Servidor,Calculadora,PIN,Más"},
        {"Caja hidden, 900",
         everything,
         {QStringLiteral("Caja")},
         900,
         "Salón,Venta,Reposición,Acciones,Configuración,Notas,Servidor,PIN,Más"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedButtons::shown(c.actions, c.hidden, c.width), split(c.shown)) << c.what;
}

TEST(FixedButtons, GapKeptByPages) {
    EXPECT_EQ(FixedButtons::gap(0), 0);
    EXPECT_EQ(FixedButtons::gap(1), 332);
    EXPECT_EQ(FixedButtons::gap(5), 332);
    // From six buttons on the gap is 60 for each plus 16: 376 for six, 736 for twelve. Five would
    // give 316, so the floor of 332 holds there.
    EXPECT_EQ(FixedButtons::gap(6), 376);
    EXPECT_EQ(FixedButtons::gap(7), 436);
    EXPECT_EQ(FixedButtons::gap(12), 736);
}
