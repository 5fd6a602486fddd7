#include "presentation/prompts.h"

namespace norvan {

QCoro::Task<void> Prompts::inform(QString title, QString text, QString button) {
    ConfirmRequest request;
    request.title = std::move(title);
    request.text = std::move(text);
    request.noLabel = std::move(button);
    co_await confirm(std::move(request));
}

} // namespace norvan
