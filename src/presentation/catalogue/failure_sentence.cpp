/*
 * Rethrows a captured failure so that the catch order, most specific first, picks the sentence to
 * show.
 */
#include "presentation/catalogue/failure_sentence.h"

#include "domain/pos_exception.h"

namespace norvan {

QString failureSentence(std::exception_ptr failure, const QString& otherwise) {
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const PosException& refusal) {
        return refusal.message();
    } catch (const std::exception& other) {
        return QString::fromLocal8Bit(other.what());
    } catch (...) {
        return otherwise;
    }
}

} // namespace norvan
