/*
 * Lets a task run on without its caller and logs the exception that ends it.
 */
#include "presentation/shell/main_flow.h"

#include "services/app_version.h"
#include "services/error_log.h"

#include <exception>

namespace norvan {

void startMainFlow(QCoro::Task<void> task, const QString& databasePath) {
    // The path is copied into the handler, which may run after the caller's string is gone.
    std::move(task).then(
        [] {},
        [databasePath](const std::exception& failure) {
            // Called from inside QCoro's handler, where the failure is still the current exception.
            const std::exception_ptr current = std::current_exception();
            // Without a current exception only the what() text is left, logged under the generic
            // type name.
            const ErrorDescription error = current ? describeError(current)
                                                   : ErrorDescription{QStringLiteral("std::exception"),
                                                                      QString::fromUtf8(failure.what())};
            recordUnexpectedError(databasePath, error, QString(), QString::fromLatin1(applicationVersion));
        });
}

} // namespace norvan
