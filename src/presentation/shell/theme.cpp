/*
 * Turns a theme mode into the program's style, palette, font and style sheet. The table of roles
 * feeds both the colour lookups and the "{name}" tokens in style sheets, so painted and styled
 * parts agree. applyTheme records the chosen theme in g_dark, which the calls without a `dark`
 * argument read; before it runs they answer with light colours. It needs a living QApplication.
 * Colours and sheets handed out earlier are plain values and keep the old theme's look until they
 * are asked for again.
 */
#include "presentation/shell/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleFactory>
#include <algorithm>
#include <iterator>

namespace norvan {
namespace {

// One row of the table, its colours written as alpha, red, green, blue. The name is what a style
// sheet puts between braces; it may hold only the letters A to Z in either case, or the pattern in
// themed() will not find it.
struct RoleColors {
    const char* name;
    QRgb light;
    QRgb dark;
};

// Light holds the colours the screens were drawn with; dark differs where a screen already had a
// dark variant.
constexpr RoleColors kRoles[] = {
    // The window's ground and ink (the palette).
    {"background", 0xFFF7F8FB, 0xFF12161D},
    {"surface", 0xFFFFFFFF, 0xFF1B212C},
    {"ink", 0xFF1A1C22, 0xFFE6E8EE},
    {"placeholderInk", 0xFF707580, 0xFF8A909C},
    {"disabledInk", 0xFFA0A4AC, 0xFF6A707C},
    {"filled", 0xFF2457C5, 0xFF7D9FE6},
    {"onFilled", 0xFFFFFFFF, 0xFFFFFFFF},
    // Grounds and inks that stay light in both themes.
    {"brand", 0xFF2457C5, 0xFF2457C5},
    {"lightInk", 0xFF1A1C22, 0xFF1A1C22},
    {"mutedInk", 0xFF80868F, 0xFF80868F},
    {"voidedInk", 0xFF9AA1AD, 0xFF9AA1AD},
    {"disabledKeyInk", 0xFF9AA0A8, 0xFF9AA0A8},
    {"disabledActionInk", 0xFF6B7280, 0xFF6B7280},
    {"neutralTag", 0xFF616161, 0xFF616161},
    {"greyMark", 0xFF757575, 0xFF757575},
    {"unknownTable", 0xFF79747E, 0xFF79747E},
    {"keyOutline", 0xFFC9CED6, 0xFFC9CED6},
    {"noteOutline", 0xFF9AA4B2, 0xFF9AA4B2},
    {"divider", 0xFFD6DAE3, 0xFFD6DAE3},
    {"swatchOutline", 0xFFBDBDBD, 0xFFBDBDBD},
    {"tableOutline", 0xFFCBD3E1, 0xFFCBD3E1},
    {"chip", 0xFFE6EAF2, 0xFFE6EAF2},
    {"arrowDisabled", 0xFFECEEF2, 0xFFECEEF2},
    {"keyTint", 0xFFDCE2F0, 0xFFDCE2F0},
    {"cashCard", 0xFFEEF1FA, 0xFFEEF1FA},
    {"paper", 0xFFFFFFFF, 0xFFFFFFFF},
    {"cover", 0xEFFFFFFF, 0xEFFFFFFF},
    {"shade", 0xFF000000, 0xFF000000},
    // Dark grounds in both themes.
    {"inverseSurface", 0xFF2F3033, 0xFF2F3033},
    {"inverseInk", 0xFFF1F0F4, 0xFFF1F0F4},
    {"inversePrimary", 0xFFB6C4FF, 0xFFB6C4FF},
    {"snackBar", 0xFF303540, 0xFF303540},
    {"actionKey", 0xFF2E3846, 0xFF2E3846},
    {"totalBox", 0xFF1F2633, 0xFF1F2633},
    // Chosen and selected.
    {"chosenContainer", 0xFFDCE2F9, 0xFFDCE2F9},
    {"onChosenContainer", 0xFF141B2C, 0xFF141B2C},
    {"selection", 0xFF3368A5, 0xFF3368A5},
    {"selectionContainer", 0xFFD6E3FF, 0xFFD6E3FF},
    {"keyboardKey", 0xFF3D5AFE, 0xFF3D5AFE},
    {"note", 0xFF2F6FD6, 0xFF2F6FD6},
    // Danger: errors, refusals, alarms.
    {"danger", 0xFFB3261E, 0xFFB3261E},
    {"alarm", 0xFFBA1A1A, 0xFFBA1A1A},
    {"saleDanger", 0xFFC62F3A, 0xFFC62F3A},
    {"stateError", 0xFFA81B1B, 0xFFA81B1B},
    {"refusalContainer", 0xFFFFDAD6, 0xFFFFDAD6},
    {"onRefusalContainer", 0xFF410002, 0xFF410002},
    {"errorPanel", 0xFFF9DEDC, 0xFFF9DEDC},
    {"onErrorPanel", 0xFF410E0B, 0xFF410E0B},
    {"errorBand", 0xFFF9DEDC, 0xFF8C1D18},
    {"onErrorBand", 0xFF410E0B, 0xFFF9DEDC},
    // Success, free, running.
    {"success", 0xFF2E7D32, 0xFF2E7D32},
    {"actionGreen", 0xFF1E8E4E, 0xFF1E8E4E},
    {"served", 0xFF1F9D55, 0xFF1F9D55},
    {"running", 0xFF237A46, 0xFF237A46},
    {"runningBand", 0xFFD5F0DD, 0xFFD5F0DD},
    {"idleInk", 0xFF424242, 0xFF424242},
    {"idleBand", 0xFFECEFF1, 0xFFECEFF1},
    // Warning and caution.
    {"caution", 0xFFE65100, 0xFFE65100},
    {"actionOrange", 0xFFE07B00, 0xFFE07B00},
    {"allergen", 0xFFE68A00, 0xFFE68A00},
    {"warningIcon", 0xFFB26A00, 0xFFB26A00},
    {"waiting", 0xFF8A5300, 0xFF8A5300},
    {"pending", 0xFF9A5B13, 0xFF9A5B13},
    {"unpaid", 0xFFB4541A, 0xFFB4541A},
    {"unsent", 0xFFE0A100, 0xFFE0A100},
    {"notice", 0xFFFFE08A, 0xFFFFE08A},
    {"onNotice", 0xFF3D2F00, 0xFF3D2F00},
    {"status", 0xFFFFF6DF, 0xFFFFF6DF},
    {"onStatus", 0xFF4A3F1F, 0xFF4A3F1F},
    {"cautionContainer", 0xFFFFE3BA, 0xFF5A4214},
    {"onCautionContainer", 0xFF3D2A00, 0xFFFFDDB0},
    {"editorNote", 0xFFFFF4E5, 0xFFFFF4E5},
    {"lineHighlight", 0xFFFFE8A8, 0xFFFFE8A8},
    {"unsentLine", 0xFFFFECB3, 0xFFFFECB3},
    {"sentLine", 0xFFE3F2FD, 0xFFE3F2FD},
    // Held, corrected.
    {"held", 0xFF7B5CD6, 0xFF7B5CD6},
    {"customerDocument", 0xFF3B4FD8, 0xFF3B4FD8},
    {"corrected", 0xFF7B4FB8, 0xFF7B4FB8},
    // The actions catalogue's groups (its floor and default group are brand).
    {"groupService", 0xFFD9730D, 0xFFD9730D},
    {"groupDocuments", 0xFF00897B, 0xFF00897B},
    {"groupGeneral", 0xFF6A3FB5, 0xFF6A3FB5},
    // Moving a table.
    {"moveHome", 0xFF2F6FB5, 0xFF2F6FB5},
    {"moveFree", 0xFF2E9E5B, 0xFF2E9E5B},
    {"moveBusy", 0xFFE08A1E, 0xFFE08A1E},
    // The floor plan: the ground and the tables' states.
    {"floorGround", 0xFFF3F5F9, 0xFFF3F5F9},
    {"floorGrid", 0xFFE8EBF2, 0xFFE8EBF2},
    {"editorShade", 0xFFF1F3F8, 0xFFF1F3F8},
    {"tableFree", 0xFFF0F3F9, 0xFFF0F3F9},
    {"tableNeglected", 0xFFFFCDD2, 0xFFFFCDD2},
    {"tablePaid", 0xFFE1BEE7, 0xFFE1BEE7},
    {"tableBill", 0xFFFFECB3, 0xFFFFECB3},
    {"tableHeld", 0xFFB2DFDB, 0xFFB2DFDB},
    {"tableUnsent", 0xFFFFE0B2, 0xFFFFE0B2},
    // The calculator's keys and panel, light and dark (its panel is surface).
    {"accent", 0xFF2457C5, 0xFFB2C5FF},
    {"onAccent", 0xFFFFFFFF, 0xFF002C71},
    {"accentContainer", 0xFFDAE2FF, 0xFF00419F},
    {"onAccentContainer", 0xFF001946, 0xFFDAE2FF},
    {"secondaryContainer", 0xFFDCE2F9, 0xFF3F4759},
    {"onSecondaryContainer", 0xFF141B2C, 0xFFDCE2F9},
    {"dangerContainer", 0xFFFFDAD6, 0xFF93000A},
    {"onDangerContainer", 0xFF410002, 0xFFFFDAD6},
    {"keySurface", 0xFFE2E2E9, 0xFF33353A},
    {"keyInk", 0xFF1A1C22, 0xFFE3E2E9},
    {"keyError", 0xFFBA1A1A, 0xFFFFB4AB},
};
// Only the number of rows is checked here. Lookups use the role's number as the index, so two
// swapped rows would still compile and exchange their colours: put a new role at the same place in
// both lists.
static_assert(std::size(kRoles) == kRoleCount, "one row for each role, in the enum's order");

// Whether the theme last applied is dark; written only by applyTheme.
bool g_dark = false;

// The static is filled on the first call and never again, so that call must come before the
// program sets a palette of its own. Otherwise the system mode would judge by our colours instead
// of the platform's.
const QPalette& platformPalette() {
    static const QPalette palette = QApplication::palette();
    return palette;
}

// Fusion, but a closed drop-down never takes the wheel: a form scrolled over it scrolls on instead
// of changing the choice under the pointer (a printer's code page changed twice that way).
class TerminalStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_ComboBox_AllowWheelScrolling)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

QColor themeColor(Role role) {
    return themeColor(role, g_dark);
}

QColor themeColor(Role role, bool dark) {
    const RoleColors& row = kRoles[int(role)];
    // fromRgba keeps the alpha, which building a QColor straight from a QRgb would drop: the
    // cover's 0xEF stays 239 instead of turning solid.
    return QColor::fromRgba(dark ? row.dark : row.light);
}

// Alpha runs from 0, invisible, to 255, solid. The role is black in both rows, so the theme makes
// no difference.
QColor shade(int alpha) {
    QColor color = themeColor(Role::shade);
    color.setAlpha(alpha);
    return color;
}

// The result is a token and not yet a colour: a sheet built with it has to go through themed()
// before Qt can read it.
QString roleName(Role role) {
    return QLatin1Char('{') + QLatin1String(kRoles[int(role)].name) + QLatin1Char('}');
}

QString themed(const QString& sheet) {
    return themed(sheet, g_dark);
}

// Copies the sheet piece by piece, putting a colour where a known token stood: "color: {danger};"
// becomes "color: #b3261e;". The braces of ordinary rules are left alone, because the pattern
// wants nothing but letters between them.
QString themed(const QString& sheet, bool dark) {
    static const QRegularExpression token(QStringLiteral("\\{([A-Za-z]+)\\}"));
    QString out;
    qsizetype from = 0;
    for (auto it = token.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(sheet).mid(from, match.capturedStart() - from);
        const QStringView name = match.capturedView(1);
        const auto row = std::find_if(std::begin(kRoles), std::end(kRoles), [&](const RoleColors& each) {
            return name == QLatin1String(each.name);
        });
        // An unknown name stays in the text as it was written, braces included.
        if (row == std::end(kRoles)) {
            out += match.capturedView();
        } else {
            const QColor color = QColor::fromRgba(dark ? row->dark : row->light);
            // A solid colour is written as #rrggbb. One with transparency needs the longer
            // #aarrggbb, or its alpha would be lost: the cover becomes "#efffffff".
            out += color.alpha() == 255 ? color.name() : color.name(QColor::HexArgb);
        }
        from = match.capturedEnd();
    }
    // The text after the last token; with no token at all this is the whole sheet, unchanged.
    out += QStringView(sheet).mid(from);
    return out;
}

// The comparison is exact, so "Oscuro" with a capital, or an empty option, gives light.
ThemeMode themeModeFrom(const QString& tema) {
    if (tema == QLatin1String("oscuro"))
        return ThemeMode::dark;
    if (tema == QLatin1String("sistema"))
        return ThemeMode::system;
    return ThemeMode::light;
}

bool themeIsDark(ThemeMode mode) {
    // Judges by the remembered platform palette, so applying a theme twice gives the same answer.
    // Lightness runs from 0 to 255: a window of 0xFF12161D comes to about 23 and counts as dark,
    // one of 0xFFF7F8FB to 249 and counts as light.
    if (mode == ThemeMode::system)
        return platformPalette().color(QPalette::Window).lightness() < 128;
    return mode == ThemeMode::dark;
}

QPalette posPalette(bool dark) {
    const QColor seed = themeColor(Role::brand, dark);
    QPalette p;
    const QColor background = themeColor(Role::background, dark);
    const QColor card = themeColor(Role::surface, dark);
    const QColor text = themeColor(Role::ink, dark);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, card);
    p.setColor(QPalette::AlternateBase, background);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, text);
    // The brand colour is the same in both themes, so the dark one is lightened here. Its HSV
    // value of 197 times 1.5 is about 295; Qt caps that at 255 and takes the excess off the
    // saturation, which gives a paler blue.
    p.setColor(QPalette::Highlight, dark ? seed.lighter(150) : seed);
    p.setColor(QPalette::HighlightedText, themeColor(Role::onFilled, dark));
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, themeColor(Role::placeholderInk, dark));
    p.setColor(QPalette::Link, dark ? seed.lighter(160) : seed);
    // setColor without a group writes all groups, the disabled one too, so these two lines must
    // come after the general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, themeColor(Role::disabledInk, dark));
    p.setColor(QPalette::Disabled, QPalette::WindowText, themeColor(Role::disabledInk, dark));
    return p;
}

void applyTheme(ThemeMode mode) {
    platformPalette(); // remembered before the first change
    // The factory returns null for a style it does not have, and then the present style stays. The
    // proxy takes ownership of Fusion, and the application takes ownership of the proxy.
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new TerminalStyle(fusion));
    const bool dark = themeIsDark(mode);
    // Set before the palette, because setPalette notifies the widgets, and one that asks for a
    // colour in response must already get the new theme's.
    g_dark = dark;
    QApplication::setPalette(posPalette(dark));
    // Without this check Qt would quietly substitute another family. When the font is missing, the
    // platform's own font and size stay.
    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans"))) {
        QFont font(QStringLiteral("Noto Sans"));
        font.setPointSize(11);
        QApplication::setFont(font);
    }
    // Replaces the program's previous sheet. The tokens become fixed colours here, so a change of
    // theme has to run this again. The filled and chosen rules weigh the same, so on a button with
    // both properties the later one decides the ground, while the 56px height remains. Qt matches
    // such properties when it polishes a widget; one changed afterwards needs a new polish to
    // show.
    qApp->setStyleSheet(
        themed(QStringLiteral(
                   "QPushButton { min-height: 48px; min-width: 48px; padding: 4px 18px; border-radius: 12px; "
                   "border: 1px solid palette(mid); background: palette(button); }"
                   "QPushButton:pressed { background: palette(midlight); }"
                   "QPushButton:flat { border: none; background: transparent; }"
                   "QToolButton { min-height: 48px; min-width: 48px; }"
                   "QPushButton[filled=\"true\"] { background: {filled}; color: {onFilled}; border: none; "
                   "min-height: 56px; font-weight: 600; }"
                   "QPushButton[filled=\"true\"]:disabled { background: palette(mid); }"
                   // A chip of a choice shows which one holds, wherever it lies.
                   "QPushButton[chosen=\"true\"] { background: palette(highlight); color: "
                   "palette(highlighted-text); "
                   "border: none; }"),
               dark));
}

} // namespace norvan
