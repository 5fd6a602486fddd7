/*
 * Connects the floor and sale screens with the account being served, and answers what the sale
 * model asks of its host. openSale and newBar both fill m_account first and then call showSale, so
 * the sale screen finds its account ready when it is told of the change. The remaining methods
 * mostly pass requests on to documents, printing and tariffs.
 */
#include "data/floor/floor_layout_operations.h"
#include "data/store/pos_store.h"
#include "presentation/cash/cash_entries.h"
#include "presentation/catalogue/catalogue_entries.h"
#include "presentation/documents/documents_entries.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/section_navigation.h"
#include "presentation/printing/printing_entries.h"
#include "presentation/prompts.h"
#include "presentation/sale/sale_model.h"

#include <QPointer>

namespace norvan {

void PosAppState::openSale(const QString& id) {
    m_account.open(id);
    showSale();
}

void PosAppState::showSale() {
    m_navigation->select(1);
    Q_EMIT changed();
}

void PosAppState::keepAccount(const QString& id, const std::optional<TabOrder>& fresh) {
    keepOrder(m_data.orders, id, fresh);
}

QCoro::Task<void> PosAppState::newBar() {
    if (m_busy)
        co_return;
    // Without an open shift no account is started: the cash dialog opens instead, and the user has
    // to ask for the bar account again afterwards.
    if (!m_data.shift) {
        co_await openCashDialog(*this);
        co_return;
    }
    qint64 stored = 0;
    try {
        stored = FloorLayoutOperations(m_store).barAccountCount();
    } catch (...) {
        message(QStringLiteral("No se pudieron leer los datos locales. Reintenta sin borrar el archivo."),
                true);
        co_return;
    }
    const QPointer<PosAppState> self(this);
    TextRequest request;
    request.title = QStringLiteral("Cuenta de barra");
    request.label = QStringLiteral("Nombre o referencia");
    // The suggestion is the stored count plus one, so with 4 accounts stored it reads Barra 5. The
    // user may replace it, and nothing reserves the number.
    request.initial = QStringLiteral("Barra ") + QString::number(stored + 1);
    const std::optional<QString> name = co_await m_prompts.text(std::move(request));
    // A name made only of spaces counts as cancelling.
    if (!self || !name || name->trimmed().isEmpty())
        co_return;
    m_account.startBar(name->trimmed(), Tariff::barra);
    m_account.setQuantity(1);
    showSale();
}

// Creates the model on first use and then returns the same one. This state is its Qt parent and
// deletes it, so callers must not.
SaleModel& PosAppState::sale() {
    if (!m_sale)
        m_sale = new SaleModel(*this, this);
    return *m_sale;
}

void PosAppState::notifyChanged() {
    Q_EMIT changed();
}

SaleHost::Notices PosAppState::notices() const {
    return {feedback(), m_features.copies.notice().has_value()};
}

void PosAppState::closeNoticeBar() {
    Q_EMIT noticeBarClosing();
}

QCoro::Task<void> PosAppState::showDocument(QString id) {
    co_await norvan::openDocument(*this, std::move(id));
}

void PosAppState::preBillPrinted(const QString& orderId, std::optional<bool> uncertain) {
    notePreBillPrint(*this, orderId, uncertain);
}

QCoro::Task<void> PosAppState::editTariffs() {
    co_await catalogueConfigurations(*this, QStringLiteral("tariff"));
}

} // namespace norvan
