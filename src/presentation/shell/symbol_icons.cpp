/*
 * Turns a symbol into an icon in the caller's ink. symbolIcon first tries the drawing made in
 * code; if there is none, it loads a black shape from the resources under the name fileOf gives
 * and recolours it. Two further functions choose the symbol for a section name or a document type,
 * both by exact text and with a fallback, so an unknown name still yields a symbol.
 */
#include "presentation/shell/symbol_icons.h"

#include "presentation/shell/drawn_icons.h"

#include <QPainter>
#include <QPixmap>

namespace norvan {
namespace {

// Several symbols share one picture, such as sale and calculator, or expand and back, so replacing
// a file changes each symbol that names it.
QString fileOf(Symbol symbol) {
    switch (symbol) {
    case Symbol::floor:
        return QStringLiteral("emoji-food");
    case Symbol::sale:
    case Symbol::calculator:
        return QStringLiteral("accessories-calculator");
    case Symbol::articles:
        return QStringLiteral("package-x-generic");
    case Symbol::cash:
        return QStringLiteral("auth-smartcard");
    case Symbol::printing:
        return QStringLiteral("printer");
    case Symbol::tickets:
        return QStringLiteral("text-x-generic");
    case Symbol::reports:
        return QStringLiteral("x-office-presentation");
    case Symbol::settings:
        return QStringLiteral("emblem-system");
    case Symbol::add:
        return QStringLiteral("list-add");
    case Symbol::expand:
    case Symbol::back:
        return QStringLiteral("go-previous");
    case Symbol::collapse:
    case Symbol::forward:
        return QStringLiteral("go-next");
    case Symbol::search:
        return QStringLiteral("edit-find");
    case Symbol::save:
        return QStringLiteral("document-save");
    case Symbol::remove:
        return QStringLiteral("edit-delete");
    case Symbol::moveUp:
    case Symbol::fold:
        return QStringLiteral("go-up");
    case Symbol::moveDown:
    case Symbol::unfold:
        return QStringLiteral("go-down");
    case Symbol::edit:
        return QStringLiteral("document-edit");
    case Symbol::more:
        return QStringLiteral("view-more");
    case Symbol::archive:
        return QStringLiteral("user-trash");
    case Symbol::photo:
        return QStringLiteral("image-x-generic");
    case Symbol::clear:
        return QStringLiteral("edit-clear");
    case Symbol::administration:
        return QStringLiteral("dialog-password");
    case Symbol::service:
        return QStringLiteral("go-home");
    case Symbol::confirm:
        return QStringLiteral("object-select");
    case Symbol::reload:
        return QStringLiteral("view-refresh");
    case Symbol::fullScreen:
        return QStringLiteral("view-fullscreen");
    case Symbol::windowed:
        return QStringLiteral("view-restore");
    case Symbol::minimize:
        return QStringLiteral("window-minimize");
    case Symbol::close:
        return QStringLiteral("window-close");
    case Symbol::storage:
        return QStringLiteral("drive-harddisk");
    case Symbol::warning:
        return QStringLiteral("dialog-warning");
    case Symbol::business:
        return QStringLiteral("x-office-address-book");
    case Symbol::people:
        return QStringLiteral("system-users");
    case Symbol::devices:
        return QStringLiteral("pda");
    case Symbol::cloud:
        return QStringLiteral("weather-overcast");
    case Symbol::clock:
        return QStringLiteral("preferences-system-time");
    case Symbol::shield:
        return QStringLiteral("security-high");
    case Symbol::personAdd:
        return QStringLiteral("contact-new");
    case Symbol::lock:
        return QStringLiteral("system-lock-screen");
    case Symbol::priceTag: // the set has no tag: its bookmark ribbon reads as one
        return QStringLiteral("user-bookmarks");
    case Symbol::importFile:
        return QStringLiteral("folder-download");
    case Symbol::buttons:
        return QStringLiteral("view-app-grid");
    case Symbol::comments:
        return QStringLiteral("chat-message-new");
    case Symbol::design:
        return QStringLiteral("applications-graphics");
    case Symbol::numbering:
        return QStringLiteral("view-list-ordered");
    case Symbol::restore:
        return QStringLiteral("document-revert");
    case Symbol::update:
        return QStringLiteral("software-update-available");
    case Symbol::checklist:
        return QStringLiteral("emblem-default");
    case Symbol::training:
        return QStringLiteral("applications-science");
    case Symbol::history:
        return QStringLiteral("document-open-recent");
    case Symbol::help:
        return QStringLiteral("help-browser");
    default: // drawn in code
        break;
    }
    // Reached only when a symbol has neither a case above nor a drawing of its own; it then shows
    // the settings picture. The default label also keeps the compiler from warning about an
    // enumerator without a case, so a new symbol has to be checked by eye.
    return QStringLiteral("emblem-system");
}

// The set's symbols are black shapes on transparency: their alpha takes the ink.
QPixmap tinted(const QPixmap& shape, const QColor& ink) {
    QPixmap pixmap(shape.size());
    // A new pixmap holds undefined pixels; without this fill the area around the shape could take
    // the ink too.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.drawPixmap(0, 0, shape);
    // SourceIn keeps the ink only as far as what is already painted is opaque, so the shape must
    // be drawn before the mode changes. An edge pixel with alpha 128 becomes opaque ink at alpha
    // 128, which keeps the outline smooth.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), ink);
    return pixmap;
}

} // namespace

QIcon symbolIcon(Symbol symbol, const QColor& ink, const QColor& checkedInk) {
    QIcon icon;
    if (const QPixmap drawn = drawnSymbol(symbol, ink); !drawn.isNull()) {
        icon.addPixmap(drawn, QIcon::Normal, QIcon::Off);
        // Without a valid checkedInk no On picture is added, and QIcon then uses the Off one for a
        // checked button as well.
        if (checkedInk.isValid())
            icon.addPixmap(drawnSymbol(symbol, checkedInk), QIcon::Normal, QIcon::On);
        return icon;
    }
    const QPixmap shape(QStringLiteral(":/icons/%1.png").arg(fileOf(symbol)));
    // A picture that fails to load gives a null icon, and the recolouring, which would have no
    // surface to paint on, is skipped.
    if (shape.isNull())
        return icon;
    icon.addPixmap(tinted(shape, ink), QIcon::Normal, QIcon::Off);
    if (checkedInk.isValid())
        icon.addPixmap(tinted(shape, checkedInk), QIcon::Normal, QIcon::On);
    return icon;
}

Symbol sectionSymbol(const QString& section) {
    // Built on the first call and kept for later ones. The match is exact, accents and capitals
    // included: "Salón" gives the floor symbol, while "Salon" reaches the last return and gives
    // settings.
    static const QList<std::pair<QString, Symbol>> symbols{
        {QStringLiteral("Salón"), Symbol::floor},        {QStringLiteral("Venta"), Symbol::sale},
        {QStringLiteral("Artículos"), Symbol::articles}, {QStringLiteral("Caja"), Symbol::cash},
        {QStringLiteral("Impresión"), Symbol::printing}, {QStringLiteral("Tickets"), Symbol::tickets},
        {QStringLiteral("Informes"), Symbol::reports},   {QStringLiteral("Configuración"), Symbol::settings}};
    for (const auto& [name, symbol] : symbols) {
        if (name == section)
            return symbol;
    }
    return Symbol::settings;
}

Symbol documentSymbol(const QString& type) {
    // The comparison is case-sensitive: "factura" gives invoice, but "Factura" falls through to
    // documentSale. None of the symbols returned here has a case in fileOf, so without a picture
    // from drawnSymbol they would show the settings one.
    if (type == QStringLiteral("writeOff"))
        return Symbol::documentWriteOff;
    if (type == QStringLiteral("refund"))
        return Symbol::documentRefund;
    if (type == QStringLiteral("factura"))
        return Symbol::invoice;
    if (type == QStringLiteral("albaran"))
        return Symbol::deliveryNote;
    return Symbol::documentSale;
}

} // namespace norvan
