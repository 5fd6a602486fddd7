// Personal service lists: favourites, recent products and quick texts.
#include "data/catalogue/personal_service.h"
#include "data/catalogue/personal_service_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/store/pos_store.h"
#include "data/store/service_messages_internal.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/json_fields.h"

#include <stdexcept>

namespace norvan {

namespace {

// One settings row per identity holds all of its lists: identity "employee:7" is stored under
// "service.personal.employee:7".
QString settingKey(const QString& identity) {
    return QStringLiteral("service.personal.") + identity;
}

Json textList(const QStringList& texts) {
    // Starting from an explicit array stores an empty list as [] instead of null.
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text);
    return list;
}

bool validTemplates(const QStringList& templates) {
    if (templates.size() > PersonalService::kMaxTemplates)
        return false;
    for (qsizetype i = 0; i < templates.size(); ++i) {
        const QString& text = templates.at(i);
        // Length is counted in code points, not UTF-16 units, so an emoji outside the basic plane
        // counts as 1 where size() would give 2.
        const qsizetype length = text.toUcs4().size();
        // indexOf returns the first equal text, so a repeat is caught at its second position: in
        // ["Sin sal", "Sin sal"] index 1 finds 0 and the list is refused.
        if (length < 1 || length > PersonalService::kMaxTemplateLength || text.contains(QChar(u'\0')) ||
            templates.indexOf(text) != i)
            return false;
    }
    return true;
}

} // namespace

Json PersonalServiceInternal::personalData(SQLite::Database& executor, const QString& identity) {
    const std::optional<QString> stored =
        sql::text(executor, "SELECT value FROM settings WHERE key = ?", settingKey(identity));
    if (!stored)
        return Json::object();
    Json data = parseJson(*stored);
    // A missing row means no lists yet, but a row that is not an object throws. Treating it as
    // empty would let the next save overwrite what it holds.
    if (!data.is_object())
        throw std::invalid_argument("personal service row is not a JSON object");
    return data;
}

void PersonalServiceInternal::putPersonalData(SQLite::Database& executor, const QString& identity,
                                              const Json& data) {
    // The whole value is replaced, so callers read the object, change their own key and write all
    // of it back. Writing a single list would erase the others.
    sql::exec(executor, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", settingKey(identity),
              compactJson(data));
}

PersonalLists PersonalService::personalService() {
    const Employee actor = m_store.requireActor();
    const QString key = m_store.accessKey();
    // A read checked against one session inside one transaction; it changes nothing.
    return internal(m_store).transaction([&](SQLite::Database& db) {
        ServiceMessagesInternal messages(m_store);
        const MessageIdentity identity =
            messages.messageIdentity(db, actor, std::nullopt, std::nullopt, key, false);
        const Json data = PersonalServiceInternal(m_store).personalData(db, identity.key);
        // Called again for its check alone, with the result dropped, so the identity is confirmed
        // both before and after the read.
        messages.messageIdentity(db, actor, std::nullopt, std::nullopt, key, false);
        return PersonalLists{jsonTextList(data, "favorites"), jsonTextList(data, "recent")};
    });
}

void PersonalService::setPersonalFavorite(const QString& productId, bool favorite,
                                          const QString& operationId) {
    const Employee actor = m_store.requireActor();
    const QString key = m_store.accessKey();
    // Not on the write path: the identity (an employee, a handheld or a kitchen screen) is checked
    // by the service messages, and the request names it.
    internal(m_store).stockTransaction([&](SQLite::Database& db) {
        ServiceMessagesInternal messages(m_store);
        const MessageIdentity identity =
            messages.messageIdentity(db, actor, std::nullopt, operationId, key, false);
        // The request is written out as text so that a repeat of the same operation can be
        // recognised. Anything that changes the meaning of the call has to be part of it.
        Json request = Json::object();
        request["kind"] = "personalFavorite";
        request["who"] = actor.id;
        request["product"] = productId;
        request["favorite"] = favorite;
        const QString fingerprint = compactJson(request);
        // A replay returns before the product check, so repeating an operation already recorded
        // does not fail because the product was archived in the meantime.
        if (internal(m_store).replayService(db, operationId, fingerprint))
            return;
        if (!sql::integer(db, "SELECT 1 FROM products WHERE id = ? AND active = 1", productId))
            throw PosException(QStringLiteral("Artículo no disponible."));

        Json data = PersonalServiceInternal(m_store).personalData(db, identity.key);
        QStringList favorites = jsonTextList(data, "favorites");
        // Removing first keeps the list free of duplicates and moves a product added again to the
        // end. It also makes the limit fair: with 100 favourites, adding one of them again goes to
        // 99 and back to 100, while a new one makes 101 and is refused.
        favorites.removeAll(productId);
        if (favorite)
            favorites.append(productId);
        if (favorites.size() > kMaxFavorites)
            throw PosException(QStringLiteral("Puedes guardar hasta 100 favoritos personales."));
        data["favorites"] = textList(favorites);
        PersonalServiceInternal(m_store).putPersonalData(db, identity.key, data);

        // Recorded in the same transaction as the list, so the operation id and the change it
        // stands for are kept together.
        internal(m_store).saveService(db, operationId, fingerprint, productId);
        internal(m_store).audit(db, QStringLiteral("personalFavorite"), productId,
                                favorite ? QStringLiteral("Añadido") : QStringLiteral("Retirado"));
        // The identity is confirmed once more after the changes, while still inside the
        // transaction.
        messages.messageIdentity(db, actor, std::nullopt, operationId, key, false);
    });
}

void PersonalService::saveServiceTemplates(const QStringList& templates, const QString& operationId,
                                           const std::optional<QString>& kitchenDevice) {
    // A kitchen screen has no signed-in employee, so requireActor is called only when no kitchen
    // device is given.
    const std::optional<Employee> actor =
        kitchenDevice ? std::nullopt : std::optional<Employee>(m_store.requireActor());
    const QString key = m_store.accessKey();
    QStringList texts;
    // Trimmed before validation, so " Sin sal" and "Sin sal" count as duplicates and a text of
    // spaces becomes empty and is refused.
    for (const QString& text : templates)
        texts.append(text.trimmed());
    if (!validTemplates(texts))
        throw PosException(QStringLiteral("Hasta 12 notas rápidas distintas de 1 a 100 caracteres."));

    // Not on the write path: the identity (an employee, a handheld or a kitchen screen) is checked
    // by the service messages, and the request names it.
    internal(m_store).stockTransaction([&](SQLite::Database& db) {
        ServiceMessagesInternal messages(m_store);
        const MessageIdentity identity = messages.messageIdentity(db, actor, kitchenDevice, operationId, key);
        Json request = Json::object();
        request["kind"] = "serviceTemplates";
        // The identity key stands for the requester here because a kitchen screen has no employee
        // id. The templates are the trimmed ones, so a retry that differs only in outer spaces
        // gives the same fingerprint.
        request["identity"] = identity.key;
        request["templates"] = textList(texts);
        const QString fingerprint = compactJson(request);
        if (internal(m_store).replayService(db, operationId, fingerprint))
            return;

        Json data = PersonalServiceInternal(m_store).personalData(db, identity.key);
        // The list is replaced, not merged, and an empty one clears it. Favourites and recent
        // products in the same row are kept.
        data["templates"] = textList(texts);
        PersonalServiceInternal(m_store).putPersonalData(db, identity.key, data);
        internal(m_store).saveService(db, operationId, fingerprint, QStringLiteral("ok"));
        // The actor is the identity itself: a kitchen screen has no employee.
        sql::exec(db, "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, ?, ?, ?, ?)",
                  newId(), identity.key, QStringLiteral("serviceTemplatesChanged"), identity.key,
                  QString::number(texts.size()) + QStringLiteral(" notas rápidas personales"), m_store.now());
        messages.messageIdentity(db, actor, kitchenDevice, operationId, key);
    });
}

void PersonalServiceInternal::rememberServiceProduct(SQLite::Database& transaction,
                                                     const QString& productId) {
    const std::optional<Employee>& actor = m_store.session().actor;
    // Without a signed-in employee there is no list to keep, so the call does nothing and raises
    // no error.
    if (!actor)
        return;
    // Built by hand instead of through messageIdentity. personalService finds this list only if
    // both give the same key, so a change of format must be made on both sides.
    const QString identity = QStringLiteral("employee:") + actor->id;
    Json data = personalData(transaction, identity);
    QStringList recent = jsonTextList(data, "recent");
    // Removing before prepending keeps each product once, newest first: [A, B, C] becomes [B, A,
    // C] when B is used again. The cut to kMaxRecent then drops the oldest from the end.
    recent.removeAll(productId);
    recent.prepend(productId);
    data["recent"] = textList(recent.mid(0, PersonalService::kMaxRecent));
    putPersonalData(transaction, identity, data);
}

} // namespace norvan
