#pragma once

#include "support/fake_account_service.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

namespace norvan::test {

// The account service's actions as a test scripts them, over the fake's handler: each action
// answers from its own queue, then with its standing answer. Standing answers: `sync` accepts
// every event it is sent; `pairStatus` is still pending; `pushOperation` is taken over as
// "delivered"; every other action answers an empty result.
class AccountRouter {
public:
    using Answer = std::function<FakeReply(const Json& body)>;

    explicit AccountRouter(FakeAccountService& service) : m_service(service) {
        service.setHandler([this](const FakeRequest& request) { return route(request); });
    }

    // The next answer to the action.
    void answer(const QString& action, FakeReply reply) {
        m_queued[action].push_back([reply](const Json&) { return reply; });
    }
    void answer(const QString& action, Answer answer) { m_queued[action].push_back(std::move(answer)); }
    void answerResult(const QString& action, const Json& result) {
        answer(action, FakeReply::result(result));
    }
    // The answer once the action's queue is empty.
    void setStanding(const QString& action, Answer answer) { m_standing[action] = std::move(answer); }

    // The actions that reached the service since the last `forget`, in arrival order, and their
    // bodies.
    QStringList actions() const {
        QStringList names;
        for (const Json& envelope : envelopes())
            names.append(toQString(envelope.value("action", std::string())));
        return names;
    }
    QList<Json> bodies(const QString& action) const {
        QList<Json> found;
        for (const Json& envelope : envelopes()) {
            if (envelope.value("action", std::string()) == action.toStdString())
                found.append(envelope.value("body", Json::object()));
        }
        return found;
    }
    // The ids of the events of each `sync` request, in order.
    QList<QStringList> syncedIds() const {
        QList<QStringList> batches;
        for (const Json& body : bodies(QStringLiteral("sync"))) {
            QStringList ids;
            for (const Json& event : body.value("events", Json::array()))
                ids.append(toQString(event.value("eventId", std::string())));
            batches.append(ids);
        }
        return batches;
    }

    // Every event of the body, as `sync` accepts it by default.
    static Json acceptAll(const Json& body) {
        Json accepted = Json::array();
        for (const Json& event : body.value("events", Json::array()))
            accepted.push_back(event.value("eventId", Json()));
        return Json{{"accepted", accepted}};
    }

    // What reached the service so far no longer counts, and the answers not yet given are dropped.
    void forget() {
        m_from = m_service.envelopes().size();
        m_queued.clear();
    }

private:
    QList<Json> envelopes() const { return m_service.envelopes().mid(m_from); }

    FakeReply route(const FakeRequest& request) {
        const QString action = toQString(request.envelope.value("action", std::string()));
        const Json body = request.envelope.value("body", Json::object());
        auto& queue = m_queued[action];
        if (!queue.empty()) {
            const Answer next = std::move(queue.front());
            queue.pop_front();
            return next(body);
        }
        if (const auto standing = m_standing.find(action); standing != m_standing.end())
            return standing.value()(body);
        if (action == QLatin1String("sync"))
            return FakeReply::result(acceptAll(body));
        if (action == QLatin1String("pairStatus"))
            return FakeReply::result(Json{{"state", "pending"}});
        if (action == QLatin1String("pushOperation"))
            return FakeReply::result(Json{{"saved", true}, {"state", "delivered"}});
        return FakeReply::result(Json::object());
    }

    FakeAccountService& m_service;
    QHash<QString, std::deque<Answer>> m_queued;
    QHash<QString, Answer> m_standing;
    qsizetype m_from = 0;
};

} // namespace norvan::test
