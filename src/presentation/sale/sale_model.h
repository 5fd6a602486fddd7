#pragma once

#include "domain/json.h"
#include "domain/product.h"
#include "domain/tab_order.h"
#include "presentation/sale/tactil_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

class AccountOptions;
class CurrentAccount;
class MainContext;
class SaleFlows;
class SaleHost;
class TapQueue;
struct OneOffAuthorization;

// The sale's operations over the main screen's context and its host, without widgets: the product
// taps and their queue, the product entry from the keypad number, the catalogue filter and the
// tariff of the next account.
class SaleModel : public QObject {
public:
    // Called as soon as a tap's write is read back: the screen draws the ticket at once, and
    // everything else at its next redraw.
    std::function<void()> ticketWritten;

    explicit SaleModel(SaleHost& host, QObject* parent = nullptr);

    // A sale screen's redraws: gathered into one per turn of the event loop, since a tap changes
    // the state several times (busy, written, settled); `ticket` follows each write at once.
    void drawOn(QObject* screen, std::function<void()> redraw, std::function<void()> ticket);

    MainContext& context() const { return m_context; }
    SaleHost& host() const { return m_host; }
    TactilState& tactil() { return m_tactil; }
    const TactilState& tactil() const { return m_tactil; }
    bool adding() const { return m_adding; }
    bool draining() const;

    bool saleUnavailable(const Product& product, const std::optional<QString>& formatId = std::nullopt) const;
    // Why stock keeps the article off sale; empty when it does not say.
    QString unavailableReason(const Product& product) const;
    bool canTapProduct(const Product& product, const std::optional<QString>& formatId = std::nullopt,
                       const std::optional<qint64>& askedPrice = std::nullopt) const;
    // A product tap on the current account: queued when it needs no dialog, else asked and
    // written on its own.
    // The article asks for its price here: always, or at a tariff where its price was left at 0.
    bool asksPrice(const Product& product, const std::optional<QString>& formatId = std::nullopt) const;
    QCoro::Task<void> addToCurrent(Product product, std::optional<qint64> quantity = std::nullopt,
                                   std::optional<QString> formatId = std::nullopt,
                                   std::optional<qint64> askedPrice = std::nullopt);
    // One product into the current account, opening a pending one; answers the account's id.
    QCoro::Task<QString> writeProduct(Product product, std::optional<qint64> askedPrice,
                                      std::optional<QString> formatId, qint64 quantity, Json selections,
                                      const OneOffAuthorization* authorization);

    // A tap on a product tile: the keypad number, the account, the format, then the queue.
    QCoro::Task<void> addProduct(Product product);
    // A product tile's tap: the alternatives of one not for sale, else the product when it has a
    // price for the tariff, else the sentence why nothing is added.
    QCoro::Task<void> tapTile(Product product);
    // A pending bar account when there is no account.
    void ensureBar();
    // After a free table became the pending account: the guests question when the terminal asks it.
    QCoro::Task<void> afterOpenTable();
    QCoro::Task<std::optional<QString>> pickVariant(Product product, QString tariffId);
    QCoro::Task<std::optional<QString>> reason(QString title);

    // The tariff prices are read at: the account's, else the next bar account's.
    QString effectiveTariff() const;
    QCoro::Task<void> selectTariff(QString id);
    // The tariff tile's list: each tariff, the effective one marked, and "Nombres y colores…"
    // for staff who edit the catalogue.
    QCoro::Task<void> quickTariff();
    QString tariffName(const QString& id) const;

    const std::optional<QString>& saleFilter() const { return m_saleFilter; }
    void setSaleFilter(std::optional<QString> filter);
    // "Buscar artículo": shared by both grids; empty searches nothing.
    const QString& saleSearch() const { return m_saleSearch; }
    void setSaleSearch(const QString& text);
    // The products that pass the filter and the search, in the sale order.
    QList<Product> filteredProducts() const;
    // The same, as positions in the screen data's product list: a keystroke copies no product.
    QList<qsizetype> filteredPositions() const;
    // The multiplier of the next tap: 1 or 3.
    int quantity() const;
    void toggleQuantity();
    void setFamilyPage(int page);
    void setProductPage(int page);
    void selectLine(const QString& lineId);
    // "Salón": back to the floor with nothing typed or chosen.
    void leaveToFloor();
    void notYet();
    // A charge closed the account on screen.
    void dropCurrent();
    // The keypad, the actions column and the charging road.
    SaleFlows& flows() { return *m_flows; }
    // The account options, their dialogs and pages.
    AccountOptions& accounts() { return *m_accounts; }
    // Guests of the account not stored yet.
    qint64 pendingGuests() const;
    // A sold-out product's tile: the available products of its family, one of them added.
    QCoro::Task<void> showSaleAlternatives(Product product);
    // The classic tile's "Marcar agotado" and "86 · Agotado".
    QCoro::Task<void> toggleSoldOut(Product product);
    // "Alérgenos · " and the product's name: one warning per allergen.
    QCoro::Task<void> showAllergens(Product product);

private:
    // After a write: the account written to replaces its copy (or leaves when no longer open),
    // and the tap's last line is chosen and followed.
    void written(const QString& accountId, const QString& productId);

    MainContext& m_context;
    SaleHost& m_host;
    // The account the taps write to.
    CurrentAccount& m_account;
    TactilState m_tactil;
    TapQueue* m_queue;
    SaleFlows* m_flows;
    AccountOptions* m_accounts;
    bool m_adding = false;
    std::optional<QString> m_saleFilter;
    QString m_saleSearch;
    // Made once per product list, filter and sort mode: the search keys and the sorted positions.
    struct Arranged {
        QList<Product> products; // shares the screen data's buffer while it is the same list
        QStringList searched;    // name and code
        QStringList names;
        std::optional<QString> filter;
        QString mode;
        QHash<QString, qint64> bestSellers;
        QStringList recent;
        QSet<QString> favorites;
        QList<qsizetype> order;
    };
    mutable Arranged m_arranged;
    const Arranged& arranged() const;
};

} // namespace norvan
