/*
 * Judges typed answers, words the discard question and turns a plain message into a confirm
 * request whose answer is dropped.
 */
#include "presentation/prompts.h"

#include "presentation/input/pin_entry_model.h"

namespace norvan {

QString textAnswerError(const TextRequest& request, const QString& answer) {
    const QString trimmed = answer.trimmed();
    // Spaces alone count as empty, so they pass when the answer is optional and never reach the
    // validator.
    if (trimmed.isEmpty())
        return request.required ? nonempty(trimmed).value_or(QString()) : QString();
    // The validator sees the trimmed text: " 12 " is checked as "12".
    return request.validator ? request.validator(trimmed) : QString();
}

ConfirmRequest discardChangesRequest(const std::optional<QString>& name) {
    ConfirmRequest request;
    request.title = QStringLiteral("¿Descartar los cambios?");
    request.text =
        name ? QStringLiteral("Si los descartas, «") + *name + QStringLiteral("» queda como estaba.")
             : QStringLiteral("Si los descartas, no se guarda nada.");
    request.yesLabel = QStringLiteral("Descartar");
    request.noLabel = QStringLiteral("Seguir editando");
    request.safeNo = true;
    return request;
}

QCoro::Task<void> Prompts::inform(QString title, QString text, QString button) {
    ConfirmRequest request;
    request.title = std::move(title);
    request.text = std::move(text);
    // The yes label stays empty, so this is the only button.
    request.noLabel = std::move(button);
    co_await confirm(std::move(request));
}

} // namespace norvan
