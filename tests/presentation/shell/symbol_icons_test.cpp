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
