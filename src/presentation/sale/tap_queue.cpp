/*
 * Decides whether a product button takes a tap, and writes accepted taps into the account one
 * after another. The first add() of a run opens an operation through the hooks' runner, whose
 * drain() loop empties m_queue; while m_draining is set, further add() calls only append and the
 * same loop picks them up. Before each write the loop checks that session, account and tariff
 * still match those noted for the run. Whatever is left when the run ends is dropped and its count
 * reported.
 */
#include "presentation/sale/tap_queue.h"

#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "presentation/shell/flow_flag.h"

#include <QPointer>

namespace norvan {
// The product's own flag wins over the map, and a product without an entry counts as available.
// With a format, that format's flag decides rather than the entry's own.
bool saleUnavailable(const Product& product, const std::optional<QString>& formatId,
                     const AvailabilityMap& availability) {
    if (product.soldOut)
        return true;
    const auto entry = availability.constFind(product.id);
    if (entry == availability.constEnd())
        return false;
    if (!formatId)
        return entry->soldOut;
    const auto format = entry->formats.constFind(*formatId);
    return format != entry->formats.constEnd() && format->soldOut;
}

bool canTapProduct(const Product& product, const std::optional<QString>& formatId,
                   const std::optional<qint64>& askedPrice, const TapFlags& flags,
                   const AvailabilityMap& availability) {
    if (flags.exiting || flags.adding || saleUnavailable(product, formatId, availability))
        return false;
    if (!flags.busy)
        return true;
    try {
        return flags.draining && product.groups().isEmpty() && (product.formats().isEmpty() || formatId) &&
               (!product.askPrice() || askedPrice);
    } catch (const std::exception&) {
        return false; // unreadable details: not a tap that can skip its dialog
    }
}

const QString TapQueue::changedSentence =
    QStringLiteral("La sesión o la cuenta cambió. No se han añadido las pulsaciones pendientes.");

QString TapQueue::unwrittenLine(qint64 count) {
    return countLabel(count, u"pulsación", u"pulsaciones") +
           QStringLiteral(" sin añadir. Revisa la cuenta antes de continuar.");
}

TapQueue::TapQueue(TapQueueHooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {}

QCoro::Task<void> TapQueue::add(QueuedTap tap) {
    m_queue.append(std::move(tap));
    if (m_draining)
        co_return;
    // Without an account the id noted is empty; the first write replaces it with the real one.
    const std::optional<TabOrder> current = m_hooks.current();
    auto run = std::make_shared<Run>();
    run->accessKey = m_hooks.accessKey();
    run->accountId = current ? current->id : QString();
    run->tariffId = current ? current->effectiveTariff() : QString();
    m_draining = true;
    QPointer<TapQueue> self(this);
    MainContext::Operation operation = [self,
                                        run](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        if (self)
            co_await self->drain(run, authorization);
    };
    ActOptions options;
    options.reloadAfter = false;
    // The failed tap is still in the queue, since drain() removes it only once written: of 3 taps
    // with the second failing, 2 are reported.
    options.failureDetail = [self, run] {
        run->failureShown = true;
        QString detail = unwrittenLine(self ? self->m_queue.size() : 0);
        detail.prepend(QLatin1Char('\n'));
        return detail;
    };
    co_await m_hooks.run(std::move(operation), std::move(options));
    if (!self)
        co_return;
    // The runner refused to start (another operation) or the run stopped: nothing queued is kept.
    m_draining = false;
    const qint64 left = m_queue.size();
    m_queue.clear();
    if (left >= 1 && !run->failureShown && m_hooks.alive())
        m_hooks.failed(unwrittenLine(left));
}

QCoro::Task<void> TapQueue::drain(std::shared_ptr<Run> run, const OneOffAuthorization* authorization) {
    QPointer<TapQueue> self(this);
    // Copied into the coroutine, so the functions outlive the queue if it is destroyed during an
    // await.
    const TapQueueHooks hooks = m_hooks;
    const FlowFlag stop(this, m_draining);
    while (self && !m_queue.isEmpty()) {
        const std::optional<TabOrder> current = hooks.current();
        const QString currentId = current ? current->id : QString();
        const QString tariffId = current ? current->effectiveTariff() : QString();
        if (!hooks.alive() || hooks.accessKey() != run->accessKey || currentId != run->accountId ||
            tariffId != run->tariffId)
            throw PosException(changedSentence);
        // A copy, as taps appended during the write may move the list's storage and the product id
        // is read after removeFirst().
        const QueuedTap tap = m_queue.first();
        const QString written = co_await hooks.write(tap, authorization);
        if (!self)
            co_return;
        m_queue.removeFirst();
        // A pending account has its id only now: the taps behind follow it.
        run->accountId = written;
        hooks.written(written, tap.product.id);
        co_await hooks.pause();
    }
    if (self)
        co_await hooks.settle();
}

} // namespace norvan
