#pragma once

#include "presentation/sale/sale_host.h"

#include <QStringList>

namespace norvan::test {

// A main screen for the sale without one: the screen data is what the test puts in `screen` and
// what the sale writes back to it; moves, documents and locks are recorded.
class ScriptedSaleHost : public SaleHost {
public:
    const MainScreenData& data() const override { return screen; }
    CurrentAccount& account() override { return m_account; }
    const CurrentAccount& account() const override { return m_account; }
    void redraw() override { ++redraws; }
    QMetaObject::Connection onRedraw(QObject*, std::function<void()>) override { return {}; }
    void keepAccount(const QString& id, const std::optional<TabOrder>& fresh) override {
        keepOrder(screen.orders, id, fresh);
    }
    void openSale(const QString& id) override {
        m_account.open(id);
        sales.append(id);
    }
    void goTo(const QString& destination) override { moves.append(destination); }
    QCoro::Task<void> newBar() override {
        moves.append(QStringLiteral("newBar"));
        co_return;
    }
    QCoro::Task<void> suspendSession() override {
        moves.append(QStringLiteral("lock"));
        co_return;
    }
    bool mayOpen(RoutePlace, const QString&) const override { return true; }
    const std::optional<QString>& roomId() const override { return m_roomId; }
    void closeNoticeBar() override {}
    QCoro::Task<void> showDocument(QString id) override {
        documents.append(id);
        co_return;
    }
    void preBillPrinted(const QString&, std::optional<bool>) override {}
    QCoro::Task<void> editTariffs() override { co_return; }

    MainScreenData screen;
    int redraws = 0;
    QStringList sales;
    QStringList moves;
    QStringList documents;

private:
    CurrentAccount m_account;
    std::optional<QString> m_roomId;
};

} // namespace norvan::test
