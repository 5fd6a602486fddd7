#include "presentation/shell/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QProxyStyle>
#include <QStyleFactory>

namespace norvan {
namespace {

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

ThemeMode themeModeFrom(const QString& tema) {
    if (tema == QLatin1String("oscuro"))
        return ThemeMode::dark;
    if (tema == QLatin1String("sistema"))
        return ThemeMode::system;
    return ThemeMode::light;
}

bool themeIsDark(ThemeMode mode) {
    if (mode == ThemeMode::system)
        return platformPalette().color(QPalette::Window).lightness() < 128;
    return mode == ThemeMode::dark;
}

QPalette posPalette(bool dark) {
    const QColor seed(0x24, 0x57, 0xC5);
    QPalette p;
    const QColor background = dark ? QColor(0x12, 0x16, 0x1D) : QColor(0xF7, 0xF8, 0xFB);
    const QColor card = dark ? QColor(0x1B, 0x21, 0x2C) : QColor(Qt::white);
    const QColor text = dark ? QColor(0xE6, 0xE8, 0xEE) : QColor(0x1A, 0x1C, 0x22);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, card);
    p.setColor(QPalette::AlternateBase, background);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, dark ? seed.lighter(150) : seed);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dark ? QColor(0x8A, 0x90, 0x9C) : QColor(0x70, 0x75, 0x80));
    p.setColor(QPalette::Link, dark ? seed.lighter(160) : seed);
    p.setColor(QPalette::Disabled, QPalette::ButtonText,
               dark ? QColor(0x6A, 0x70, 0x7C) : QColor(0xA0, 0xA4, 0xAC));
    p.setColor(QPalette::Disabled, QPalette::WindowText,
               dark ? QColor(0x6A, 0x70, 0x7C) : QColor(0xA0, 0xA4, 0xAC));
    return p;
}

void applyTheme(ThemeMode mode) {
    platformPalette(); // remembered before the first change
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new TerminalStyle(fusion));
    const bool dark = themeIsDark(mode);
    QApplication::setPalette(posPalette(dark));
    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans"))) {
        QFont font(QStringLiteral("Noto Sans"));
        font.setPointSize(11);
        QApplication::setFont(font);
    }
    const QString seed = dark ? QStringLiteral("#7d9fe6") : QStringLiteral("#2457c5");
    qApp->setStyleSheet(
        QStringLiteral(
            "QPushButton { min-height: 48px; min-width: 48px; padding: 4px 18px; border-radius: 12px; "
            "border: 1px solid palette(mid); background: palette(button); }"
            "QPushButton:pressed { background: palette(midlight); }"
            "QPushButton:flat { border: none; background: transparent; }"
            "QToolButton { min-height: 48px; min-width: 48px; }"
            "QPushButton[filled=\"true\"] { background: %1; color: white; border: none; "
            "min-height: 56px; font-weight: 600; }"
            "QPushButton[filled=\"true\"]:disabled { background: palette(mid); }"
            // A chip of a choice shows which one holds, wherever it lies.
            "QPushButton[chosen=\"true\"] { background: palette(highlight); color: "
            "palette(highlighted-text); "
            "border: none; }")
            .arg(seed));
}

} // namespace norvan
