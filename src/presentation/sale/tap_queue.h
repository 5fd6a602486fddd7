#pragma once

#include "data/catalogue/stock_recipes.h"
#include "domain/product.h"
#include "domain/tab_order.h"
#include "presentation/shell/main_context.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

namespace norvan {

// A product tap waiting for its write.
struct QueuedTap {
    Product product;
    qint64 quantity = 1;
    std::optional<QString> formatId;
    std::optional<qint64> askedPrice;
};

// Sold out by its own flag or, for the product or the format, by the loaded sale availability.
bool saleUnavailable(const Product& product, const std::optional<QString>& formatId,
                     const AvailabilityMap& availability);

// What the tap check reads of the screen besides the product.
struct TapFlags {
    bool exiting = false;
    bool adding = false; // a tap waits for its dialog
    bool busy = false;   // an operation runs
    bool draining = false;
};
// Whether a product button takes a tap now: while an operation runs, only a tap that can join a
// running drain without any dialog.
bool canTapProduct(const Product& product, const std::optional<QString>& formatId,
                   const std::optional<qint64>& askedPrice, const TapFlags& flags,
                   const AvailabilityMap& availability);

// What the queue needs of the screen; tests hand in their own.
struct TapQueueHooks {
    std::function<bool()> alive; // the main screen is still shown
    std::function<QString()> accessKey;
    std::function<std::optional<TabOrder>()> current;
    // The operation runner (act).
    std::function<QCoro::Task<void>(MainContext::Operation, ActOptions)> run;
    // Writes one tap into the current account; answers the id of the account written to.
    std::function<QCoro::Task<QString>(QueuedTap, const OneOffAuthorization*)> write;
    // After each write: read again the account written to, select the tap's line, follow the end.
    std::function<void(const QString& accountId, const QString& productId)> written;
    // Between two writes: lets the screen draw the tap and takes the taps made meanwhile.
    std::function<QCoro::Task<void>()> pause;
    // Once, when the queue is empty.
    std::function<QCoro::Task<void>()> settle;
    std::function<void(const QString&)> failed;
};

// Taps written one at a time in the order they were made; taps made during a write join the queue
// and are written by the same run, all on the account the first write went to.
class TapQueue : public QObject {
public:
    explicit TapQueue(TapQueueHooks hooks, QObject* parent = nullptr);

    static const QString changedSentence;
    static QString unwrittenLine(qint64 count);

    bool draining() const { return m_draining; }
    int queued() const { return int(m_queue.size()); }
    // Appends the tap; the first tap of a run completes when the run has ended, the others at once.
    QCoro::Task<void> add(QueuedTap tap);

private:
    struct Run {
        QString accessKey;
        QString accountId;
        QString tariffId;
        bool failureShown = false;
    };
    QCoro::Task<void> drain(std::shared_ptr<Run> run, const OneOffAuthorization* authorization);

    TapQueueHooks m_hooks;
    QList<QueuedTap> m_queue;
    bool m_draining = false;
};

} // namespace norvan
