/*
 * Drives a ServiceNotes through lambdas that read this fixture's own fields, so a test scripts the
 * next answer, failure or signed-in person by assigning to a member. A call is recorded in `calls`
 * first, then may wait at a gate, then throws or answers. The folder and the fields outlive any
 * one ServiceNotes, which lets a test build a second one over the same pending file.
 */
#pragma once

#include "shared/service_ui/service_notes.h"
#include "support/await_task.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFutureInterface>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace norvan::test {

// A ServiceNotes over a scripted call function, a temporary pending file and a person and
// session the test changes. A call answers at once unless held, and then when released.
class NotesFixture : public testing::Test {
protected:
    struct Made {
        QString method;
        Json arguments;
    };

    void SetUp() override { notes = make(); }

    std::unique_ptr<ServiceNotes> make() {
        auto made = std::make_unique<ServiceNotes>(
            [this] { return allowed; },
            [this](QString method, Json arguments) { return call(method, arguments); }, file(),
            [this] { return who; }, [this] { return key; }, &session, &QObject::objectNameChanged);
        return made;
    }
    QString file() const { return folder.filePath(QStringLiteral("pos.db.notes-ui.json")); }
    QByteArray stored() const {
        QFile saved(file());
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray("(none)");
    }
    void writeFile(const QByteArray& text) {
        QFile saved(file());
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
        saved.write(text);
    }
    // Another person or session signs in: the notifier fires.
    void switchTo(const QString& person, const QString& sessionKey) {
        who = person;
        key = sessionKey;
        // QObject emits objectNameChanged only when the name differs, so one more character makes
        // each switch fire. Person and key are set before, so that a slot run by the signal reads
        // the new ones.
        session.setObjectName(session.objectName() + QLatin1Char('x'));
    }
    // Call only while `held` has a value. Copies of a QFutureInterface share one state, so
    // finishing the copy finishes the future call() awaits.
    void release() {
        QFutureInterface<void> gate = *held;
        held.reset();
        gate.reportFinished();
    }

    QCoro::Task<Json> call(QString method, Json arguments) {
        calls.append({method, arguments});
        if (hold) {
            QFutureInterface<void> gate;
            gate.reportStarted();
            held = gate;
            co_await gate.future();
        }
        // Tested after the wait, so a failure set while the call is held still applies.
        if (fail)
            fail(method);
        co_return Json(answer);
    }

    QTemporaryDir folder;
    QObject session;
    bool allowed = true;
    std::optional<QString> who = QStringLiteral("employee:a");
    std::optional<QString> key = QStringLiteral("key-a");
    Json answer = Json{{"messages", Json::array()},
                       {"unread", 0},
                       {"identity", "employee:a"},
                       {"hideSupported", true},
                       {"templatesSupported", true}};
    // Throws for a method that must fail.
    std::function<void(const QString& method)> fail;
    bool hold = false;
    std::optional<QFutureInterface<void>> held;
    QList<Made> calls;
    // Declared last and so destroyed first, before the session and the fields its lambdas read.
    std::unique_ptr<ServiceNotes> notes;
};

} // namespace norvan::test
