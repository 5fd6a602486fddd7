#include "presentation/prompts/scripted_prompts.h"

#include <QCoro/QCoroSignal>

namespace norvan {

void ScriptedPrompts::answer(QVariant value) {
    m_waiting = false;
    Q_EMIT answered(std::move(value));
}

QCoro::Task<QVariant> ScriptedPrompts::next(Asked asked) {
    m_asked.append(std::move(asked));
    if (!m_script.empty()) {
        QVariant value = m_script.front();
        m_script.pop_front();
        Q_EMIT questionAsked();
        co_return value;
    }
    m_waiting = true;
    Q_EMIT questionAsked();
    const QVariant value = co_await qCoro(this, &ScriptedPrompts::answered);
    co_return value;
}

QCoro::Task<bool> ScriptedPrompts::confirm(ConfirmRequest request) {
    QStringList buttons;
    if (!request.yesLabel.isEmpty())
        buttons.append(request.yesLabel);
    buttons.append(request.noLabel);
    Asked asked{QStringLiteral("confirm"), request.title, request.text, buttons};
    const QVariant value = co_await next(std::move(asked));
    co_return value.toBool();
}

QCoro::Task<std::optional<int>> ScriptedPrompts::choose(ChooseRequest request) {
    Asked asked{QStringLiteral("choose"), request.title, {}, request.options};
    const QVariant value = co_await next(std::move(asked));
    co_return value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::text(TextRequest request) {
    Asked asked{QStringLiteral("text"), request.title, request.label, {}};
    const QVariant value = co_await next(std::move(asked));
    co_return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QCoro::Task<std::optional<qint64>> ScriptedPrompts::amount(AmountRequest request) {
    Asked asked{QStringLiteral("amount"), request.title, {}, {}};
    const QVariant value = co_await next(std::move(asked));
    co_return value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::pin(PinRequest request) {
    Asked asked{QStringLiteral("pin"), request.title, request.subtitle, {}};
    const QVariant value = co_await next(std::move(asked));
    co_return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QCoro::Task<std::optional<PaymentInput>> ScriptedPrompts::payment(PaymentDialogInputs inputs) {
    Asked asked{QStringLiteral("payment"), inputs.label, {}, inputs.methods};
    const QVariant value = co_await next(std::move(asked));
    co_return value.canConvert<PaymentInput>() ? std::optional<PaymentInput>(value.value<PaymentInput>())
                                               : std::nullopt;
}

} // namespace norvan
