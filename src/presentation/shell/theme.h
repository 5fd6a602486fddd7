#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

namespace norvan {

enum class ThemeMode { light, dark, system };

// Every colour the screens draw, by what it means. Each has a light and a dark value in
// theme.cpp's table; most are the same in both until the dark theme gets its own.
enum class Role {
    // The window's ground and ink (the palette).
    background,
    surface, // cards, fields, buttons
    ink,
    placeholderInk,
    disabledInk,
    filled,   // a filled button's ground
    onFilled, // ink and icons on a filled or dark ground
    // Grounds and inks that stay light in both themes.
    brand,    // the seed of the palette and the menu mark
    lightInk, // ink on light tiles, strips and the cover
    mutedInk, // hints, details, a plain outline
    voidedInk,
    disabledKeyInk,
    disabledActionInk,
    neutralTag,
    greyMark, // the stroke through "no colour"
    unknownTable,
    keyOutline, // a key's outline, a disabled action's ground
    noteOutline,
    divider,
    swatchOutline,
    tableOutline,
    chip, // a pill or a light action key
    arrowDisabled,
    keyTint,
    cashCard,
    paper, // white in both themes: a photo's caption strip, the no-colour swatch
    cover, // the sign-in cover over the screen
    shade, // shadows and scrims; the caller sets the alpha
    // Dark grounds in both themes.
    inverseSurface, // a tooltip bubble
    inverseInk,
    inversePrimary, // a snack bar's action
    snackBar,
    actionKey,
    totalBox,
    // Chosen and selected.
    chosenContainer, // a chosen chip or tool button
    onChosenContainer,
    selection, // a selected family, the default product tile
    selectionContainer,
    keyboardKey,
    note, // an account note's pill
    // Danger: errors, refusals, alarms.
    danger,     // an error sentence, a refused right
    alarm,      // a count badge
    saleDanger, // the sale's errors, sold out, allergies
    stateError,
    refusalContainer,
    onRefusalContainer,
    errorPanel,
    onErrorPanel,
    errorBand, // the printing warnings strip
    onErrorBand,
    // Success, free, running.
    success,
    actionGreen,
    served,  // sent or served, a sale
    running, // a server running, a done check
    runningBand,
    idleInk,
    idleBand,
    // Warning and caution.
    caution, // training, a step still to do
    actionOrange,
    allergen,
    warningIcon,
    waiting,
    pending, // a line or product that waits
    unpaid,
    unsent,
    notice,
    onNotice,
    status,
    onStatus,
    cautionContainer, // the copies notice
    onCautionContainer,
    editorNote,
    lineHighlight,
    unsentLine, // the classic order's line not sent yet
    sentLine,
    // Held, corrected.
    held,
    customerDocument, // an invoice or delivery note in the history
    corrected,        // a corrected charge, a joined table
    // The actions catalogue's groups (its floor and default group are brand).
    groupService,
    groupDocuments,
    groupGeneral,
    // Moving a table.
    moveHome,
    moveFree,
    moveBusy,
    // The floor plan: the ground and the tables' states.
    floorGround,
    floorGrid,
    editorShade,
    tableFree,
    tableNeglected,
    tablePaid,
    tableBill,
    tableHeld,
    tableUnsent,
    // The calculator's keys and panel, light and dark (its panel is surface).
    accent,
    onAccent,
    accentContainer,
    onAccentContainer,
    secondaryContainer, // also the closed-cash notice (dark was 3E4759)
    onSecondaryContainer,
    dangerContainer,
    onDangerContainer,
    keySurface,
    keyInk,
    keyError,
};
inline constexpr int kRoleCount = int(Role::keyError) + 1;

// The role's colour in the current theme (the one applyTheme chose), or in the one asked.
QColor themeColor(Role role);
QColor themeColor(Role role, bool dark);
// Black at the given alpha, for shadows and scrims.
QColor shade(int alpha);
// The role's name as a style sheet writes it: "{danger}".
QString roleName(Role role);
// A style sheet with each "{role}" replaced by that role's colour.
QString themed(const QString& sheet);
QString themed(const QString& sheet, bool dark);

// The terminal option "tema": "claro", "oscuro" or "sistema"; anything else is light.
ThemeMode themeModeFrom(const QString& tema);
// System follows the platform's palette at start.
bool themeIsDark(ThemeMode mode);
QPalette posPalette(bool dark);
// Palette, font and the touch-sized controls of the whole program.
void applyTheme(ThemeMode mode);

} // namespace norvan
