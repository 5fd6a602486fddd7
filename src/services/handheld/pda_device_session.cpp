/*
 * Reads a handheld's JSON arguments into checked values, builds the operation ids its writes
 * carry, and turns exceptions into the code and sentence of a reply. The pda_args readers throw
 * rather than return a partial result, and the pda_operation builders use them, so in
 * writeServiceNote a malformed request fails before the store is written. The waiter ids also need
 * a signed-in actor in the session's store; once signOut has cleared it, building one throws the
 * "session" refusal.
 */
#include "services/handheld/pda_device_session.h"

#include "data/catalogue/personal_service.h"
#include "data/notes/service_messages.h"
#include "domain/format_error.h"
#include "domain/platform_sentences.h"
#include "domain/pos_exception.h"
#include "services/handheld/pda_server.h"

#include <QRegularExpression>

namespace norvan {

namespace {

// An explicit JSON null counts as absent, so a caller's fallback covers both. The pointer refers
// into args and is valid only while args lives unchanged.
const Json* member(const Json& args, const char* name) {
    const auto found = args.find(name);
    return found == args.end() || found->is_null() ? nullptr : &*found;
}

// The length is counted in UTF-16 units after conversion, and a text of exactly maxLength passes.
QString boundedText(const Json& value, int maxLength) {
    if (!value.is_string())
        throw pda_args::badData();
    const QString text = toQString(value.get<std::string>());
    if (text.size() > maxLength)
        throw pda_args::badData();
    return text;
}

QStringList textList(const Json& args, const char* name, int minItems, int maxItems, int maxLength) {
    const Json* list = member(args, name);
    // Only a list that may be empty can be left out: templates reads a missing list as no
    // templates, while noteIds refuses it.
    if (!list && minItems == 0)
        return {};
    if (!list || !list->is_array() || int(list->size()) < minItems || int(list->size()) > maxItems)
        throw pda_args::badData();
    QStringList items;
    for (const Json& item : *list)
        items.append(boundedText(item, maxLength));
    return items;
}

QString operationText(const Json& args) {
    const QString id = pda_args::text(args, "operationId", 80);
    if (id.isEmpty())
        throw pda_args::badData();
    return id;
}

} // namespace

void addPdaMethods(QHash<QString, PdaHandler>& into,
                   std::initializer_list<std::pair<const char*, PdaHandler>> table) {
    // insert replaces an existing entry, so a name registered twice keeps the later handler.
    for (const auto& [name, handler] : table)
        into.insert(QString::fromLatin1(name), handler);
}

void writeServiceNote(PosStore& store, const QString& method, const Json& args,
                      const std::function<QString()>& operation,
                      const std::optional<QString>& kitchenDevice) {
    ServiceMessages notes(store);
    if (method == QLatin1String("sendMessage")) {
        // The arguments are read into locals before operation() runs. Inside the call itself C++
        // would not fix that order, and which refusal the handheld gets could vary when both fail.
        const QString recipient = pda_args::text(args, "recipient", 100);
        const QString text = pda_args::text(args, "text", 500);
        notes.sendServiceMessage(recipient, text, operation(), kitchenDevice);
    } else if (method == QLatin1String("readMessage")) {
        const QString id = pda_args::text(args, "id", 100);
        notes.acknowledgeServiceMessage(id, operation(), kitchenDevice);
    } else if (method == QLatin1String("messageTemplates")) {
        const QStringList templates = pda_args::templates(args);
        PersonalService(store).saveServiceTemplates(templates, operation(), kitchenDevice);
    } else if (method == QLatin1String("hideMessages")) {
        const QStringList ids = pda_args::noteIds(args);
        notes.hideServiceMessages(ids, operation(), kitchenDevice);
    }
}

void PdaDeviceSession::signOut() {
    token.reset();
    m_store->setActor(std::nullopt);
    m_store->setOwnerAsManager(false);
}

void notifyPdaChanged(const PdaCall& call) {
    if (call.server->options().onChanged)
        call.server->options().onChanged();
}

namespace pda_args {

FormatError badData() {
    return FormatError(QStringLiteral("Datos no válidos. Recarga la carta."));
}

// A fallback does two things: it stands in for a missing value and it permits an empty one. A text
// sent as "" comes back as "", not as the fallback; without a fallback both cases are refused.
QString text(const Json& args, const char* name, int maxLength, const std::optional<QString>& fallback) {
    const Json* value = member(args, name);
    if (!value) {
        if (!fallback)
            throw pda_args::badData();
        return *fallback;
    }
    const QString read = boundedText(*value, maxLength);
    if (read.isEmpty() && !fallback)
        throw pda_args::badData();
    return read;
}

qint64 integer(const Json& args, const char* name, qint64 from, qint64 to, std::optional<qint64> fallback) {
    const Json* value = member(args, name);
    if (!value) {
        if (!fallback)
            throw pda_args::badData();
        return *fallback;
    }
    // Unsigned values are compared as quint64, so one above the qint64 range is refused instead of
    // wrapping to a negative number. The signs of the bounds are tested before their casts: with
    // from = -5, quint64(from) would be 18446744073709551611 and a valid 3 would be refused.
    if (value->is_number_unsigned()) {
        const auto read = value->get<quint64>();
        if (to < 0 || read > quint64(to) || (from > 0 && read < quint64(from)))
            throw pda_args::badData();
        return qint64(read);
    }
    // Numbers stored as floating point are refused even when whole, such as 3.0.
    if (!value->is_number_integer())
        throw pda_args::badData();
    const auto read = value->get<qint64>();
    if (read < from || read > to)
        throw pda_args::badData();
    return read;
}

bool flag(const Json& args, const char* name) {
    const auto found = args.find(name);
    if (found == args.end() || !found->is_boolean())
        throw pda_args::badData();
    return found->get<bool>();
}

QStringList noteIds(const Json& args) {
    return textList(args, "ids", 1, 200, 120);
}

QStringList templates(const Json& args) {
    return textList(args, "templates", 0, 12, 100);
}

} // namespace pda_args

namespace pda_operation {

namespace {
// The actor is looked up when the id is built, so the id names whoever is signed in at that
// moment.
QString employeeOf(const PdaCall& call) {
    const auto& actor = call.session->store().session().actor;
    if (!actor)
        throw PdaFailure(QStringLiteral("session"), QStringLiteral("Identifícate de nuevo en el comandero."));
    return actor->id;
}
} // namespace

QString account(const PdaCall& call, const Json& args) {
    // Compiled once and anchored at both ends, so the whole id must match and not just a part of
    // it. Device "d1", employee "e7" and operationId "order-0001" (10 characters, the shortest
    // allowed) give "pda:d1:e7:order-0001". The same operationId sent under another employee gives
    // a different id.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{10,80}")));
    const QString id = operationText(args);
    if (!form.match(id).hasMatch())
        throw pda_args::badData();
    return QStringLiteral("pda:") + call.device + u':' + employeeOf(call) + u':' + id;
}

QString waiter(const PdaCall& call, const Json& args) {
    // The store reads the id as four parts: a colon inside it would be refused as a bad payment.
    const QString id = operationText(args);
    if (id.contains(u':'))
        throw pda_args::badData();
    return QStringLiteral("pda:") + call.device + u':' + employeeOf(call) + u':' + id;
}

QString kitchenNote(const PdaCall& call, const Json& args) {
    // "X:86:windows" would be X's sold-out notice to the terminal, refused as another's note.
    const QString id = operationText(args);
    if (id.contains(u':'))
        throw pda_args::badData();
    return QStringLiteral("kitchen:") + call.device + u':' + id;
}

// The recipient is part of the id, so one operation can notify several recipients without their
// ids colliding: device "k1", operationId "op5" and recipient "windows" give
// "kitchen:k1:op5:86:windows".
QString soldOutNotice(const PdaCall& call, const Json& args, const QString& recipient) {
    return QStringLiteral("kitchen:") + call.device + u':' + operationText(args) + QStringLiteral(":86:") +
           recipient;
}

QString kitchenMark(const Json& args) {
    return operationText(args);
}

} // namespace pda_operation

// Rethrows the failure to sort it by type, so it must not be null. Catch clauses are tried from
// top to bottom: a type placed below one of its bases would never be reached.
std::pair<QString, QString> pdaFailureReply(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PdaFailure& refusal) {
        return {refusal.code(), refusal.message()};
    } catch (const PermissionDenied&) {
        return {QStringLiteral("forbidden"), platformSentence(PlatformSentence::handheldPermissionDenied)};
    } catch (const PosException& refusal) {
        return {QStringLiteral("rejected"), refusal.message()};
    } catch (const FormatError&) {
        // The exception's own text is dropped, so the handheld gets this fixed sentence whatever
        // the FormatError says.
        return {QStringLiteral("rejected"), QStringLiteral("Datos no válidos. Recarga la carta.")};
    } catch (...) {
        // For any other exception the outcome is unknown, as the write may already have happened.
        // The sentence therefore asks for a retry of the same operation, whose unchanged id lets
        // the journal recognise it.
        return {QStringLiteral("unconfirmed"),
                QStringLiteral("No se pudo confirmar la operación. Reintenta la misma operación; no la "
                               "repitas como nueva.")};
    }
}

} // namespace norvan
