#include "presentation/shell/symbol_icons.h"

#include <QSet>
#include <gmock/gmock.h>

using namespace norvan;

// A symbol whose file is missing from the resources would leave a button blank.
TEST(SymbolIcons, EverySectionHasADistinctBundledSymbol) {
    const QStringList sections{QStringLiteral("Salón"),     QStringLiteral("Venta"),
                               QStringLiteral("Artículos"), QStringLiteral("Caja"),
                               QStringLiteral("Impresión"), QStringLiteral("Tickets"),
                               QStringLiteral("Informes"),  QStringLiteral("Configuración")};
    QSet<int> seen;
    for (const QString& section : sections) {
        const Symbol symbol = sectionSymbol(section);
        seen.insert(int(symbol));
        const QIcon icon = symbolIcon(symbol, Qt::black, Qt::white);
        ASSERT_FALSE(icon.isNull()) << section.toStdString();
        const QImage on = icon.pixmap(24, 24, QIcon::Normal, QIcon::On).toImage();
        EXPECT_FALSE(on.isNull()) << section.toStdString();
    }
    EXPECT_EQ(seen.size(), sections.size());
    for (const Symbol extra :
         {Symbol::add,        Symbol::expand,         Symbol::collapse, Symbol::search,
          Symbol::calculator, Symbol::administration, Symbol::service,  Symbol::back,
          Symbol::forward,    Symbol::confirm,        Symbol::reload,   Symbol::fullScreen,
          Symbol::windowed,   Symbol::minimize,       Symbol::close,    Symbol::storage,
          Symbol::save,       Symbol::remove,         Symbol::moveUp,   Symbol::moveDown,
          Symbol::edit,       Symbol::more,           Symbol::archive,  Symbol::photo,
          Symbol::clear,      Symbol::warning})
        EXPECT_FALSE(symbolIcon(extra, Qt::black).isNull()) << int(extra);
}

// Whether from the bundled set or drawn in code, every symbol paints something in its ink.
TEST(SymbolIcons, EverySymbolPaintsInItsInk) {
    const QColor ink(0x12, 0x34, 0x56);
    for (int i = 0; i < kSymbolCount; ++i) {
        const QIcon icon = symbolIcon(Symbol(i), ink);
        ASSERT_FALSE(icon.isNull()) << i;
        const QImage image = icon.pixmap(32, 32).toImage();
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y) {
            for (int x = 0; x < image.width() && !inked; ++x) {
                const QColor at = image.pixelColor(x, y);
                inked = at.alpha() >= 128 && std::abs(at.red() - ink.red()) <= 8 &&
                        std::abs(at.green() - ink.green()) <= 8 && std::abs(at.blue() - ink.blue()) <= 8;
            }
        }
        EXPECT_TRUE(inked) << i;
    }
}
