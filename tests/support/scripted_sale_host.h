/*
 * Hosts a real sale model and account over a scripted context, so sale logic can be tested without
 * a window. Account changes are written to the context's screen data, while navigation is only
 * noted in public lists. Requests that would merely change the display do nothing.
 */
#pragma once

#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"
#include "support/scripted_main_context.h"

#include <QStringList>
#include <memory>

namespace norvan::test {

// A main screen for the sale without one, over a scripted context: the screen data is the
// context's, which the sale writes back to; moves, documents and locks are recorded.
class ScriptedSaleHost : public SaleHost {
public:
    explicit ScriptedSaleHost(ScriptedMainContext& context) : SaleHost(context), m_context(context) {}

    CurrentAccount& account() override { return m_account; }
    const CurrentAccount& account() const override { return m_account; }
    // Built on first use, because the model takes this host and must not meet it half constructed.
    // Later calls return the same model.
    SaleModel& sale() override {
        if (!m_sale)
            m_sale = std::make_unique<SaleModel>(*this);
        return *m_sale;
    }
    // Writes to the order list that the context hands out as screen data, so the next read there
    // sees the change. The call itself is not recorded.
    void keepAccount(const QString& id, const std::optional<TabOrder>& fresh) override {
        keepOrder(m_context.screenData.orders, id, fresh);
    }
    // Really opens the account as well as noting the id. Opening the same one twice leaves two
    // entries.
    void openSale(const QString& id) override {
        m_account.open(id);
        sales.append(id);
    }
    // Destinations share one list with "newBar" and "lock", so a test can check the order between
    // them.
    void goTo(const QString& destination) override { moves.append(destination); }
    QCoro::Task<void> newBar() override {
        moves.append(QStringLiteral("newBar"));
        co_return;
    }
    QCoro::Task<void> suspendSession() override {
        moves.append(QStringLiteral("lock"));
        co_return;
    }
    // Independent of the context's `mayOpen` flag, which has no effect here.
    bool mayOpen(RoutePlace, const QString&) const override { return true; }
    // Nothing sets the room, so the sale runs as one without a room.
    const std::optional<QString>& roomId() const override { return m_roomId; }
    void closeNoticeBar() override {}
    QCoro::Task<void> showDocument(QString id) override {
        documents.append(id);
        co_return;
    }
    void preBillPrinted(const QString&, std::optional<bool>) override {}
    QCoro::Task<void> editTariffs() override { co_return; }
    Notices notices() const override { return {}; }
    void showSale() override {}

    QStringList sales;
    QStringList moves;
    QStringList documents;

private:
    ScriptedMainContext& m_context;
    CurrentAccount m_account;
    std::optional<QString> m_roomId;
    // Declared last and therefore destroyed first, while the account and the rest of its host
    // still exist.
    std::unique_ptr<SaleModel> m_sale;
};

} // namespace norvan::test
