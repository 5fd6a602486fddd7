#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QTimer;

namespace norvan {

class ServiceNotes;

// A note's time as the notes show it ("07/03 09:05:02", local time), or "Hora no disponible".
QString serviceNoteTime(const Json& value);

// One note of the list as its card shows it.
struct ServiceNoteCard {
    QString id;
    QString heading; // sender → recipient
    QString text;
    QString line; // time · state
    bool deletable = false;
    bool markable = false;
};

struct ServiceNoteRecipient {
    QString key;
    QString name;
};

// What the service notes page shows and does, without widgets: the draft and the chosen
// recipient over one ServiceNotes, which holds everything else.
class ServiceNotesPageModel : public QObject {
    Q_OBJECT

public:
    static const QString draftMessage;

    explicit ServiceNotesPageModel(ServiceNotes& notes, QObject* parent = nullptr);

    ServiceNotes& notes() const { return m_notes; }
    // Refreshes once on the next turn and then every 3 seconds.
    void start();
    void stop();

    // The page state of the session it was opened for.
    const std::optional<QString>& notedKey() const { return m_notedKey; }
    bool sameSession(const std::optional<QString>& key) const;

    bool templatesSupported() const;
    QStringList templates() const;
    bool mayEditTemplates() const;
    bool mayRefresh() const;
    std::optional<QString> error() const;
    // The notice of a pending operation, none without one.
    std::optional<QString> pendingNotice() const;
    bool mayRetry() const;
    bool showClear() const;
    QString clearLabel() const;
    // Marking read, removing and quick notes: idle, allowed, nothing pending.
    bool mayChange() const;
    bool disconnected() const;
    QList<ServiceNoteCard> cards() const;

    QList<ServiceNoteRecipient> recipients() const;
    // The chosen recipient while it is still among the recipients.
    std::optional<QString> recipient() const;
    void chooseRecipient(const QString& key);
    bool mayChooseRecipient() const;
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& text);
    bool mayWrite() const;
    bool maySend() const;
    // The leave guard's flags: a draft exists, the notes are working.
    bool dirty() const { return !m_draft.trimmed().isEmpty(); }
    bool saving() const;

    QCoro::Task<void> refresh();
    QCoro::Task<void> send();
    QCoro::Task<void> retry();
    QCoro::Task<void> markRead(QString id);
    QCoro::Task<void> hideOne(QString id);
    // After a dialog opened for `key`: acts only while that session lasts.
    void useQuickNote(const std::optional<QString>& key, const QString& text);
    QCoro::Task<void> hideNoted(std::optional<QString> key, QStringList ids);
    QCoro::Task<void> saveTemplates(std::optional<QString> key, QString text);

    static QString clearTitle(int count);
    // The editor's text as a list: one note per line, trimmed, empty lines dropped.
    static QStringList templateLines(const QString& text);

Q_SIGNALS:
    void changed();

private:
    void sessionChanged();

    ServiceNotes& m_notes;
    std::optional<QString> m_notedKey;
    std::optional<QString> m_recipient;
    QString m_draft;
    QTimer* m_timer = nullptr;
};

} // namespace norvan
