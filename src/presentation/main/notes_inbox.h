#pragma once

#include "domain/json.h"
#include "presentation/notes/notes_page_host.h"
#include "presentation/shell/timer_source.h"
#include "shared/service_ui/incoming_note_alert.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <functional>

namespace norvan {

class PosAppState;
class ServiceNotes;

// The terminal's side of the service notes: the inbox over the store, refreshed every 5 seconds,
// the "Notas" badge, the alert sound and the incoming-note banner.
class NotesInbox : public NotesPageHost {
public:
    explicit NotesInbox(PosAppState& state);
    ~NotesInbox() override;

    // The inbox of this store, made at first use; its pending file lies beside the database.
    ServiceNotes& serviceNotes() override;
    // The inbox's call function: the store operation of the method for the signed-in employee,
    // then the inbox read afterwards. A refusal of the write itself is a NoteRefusal.
    QCoro::Task<Json> call(QString method, Json arguments);
    // Loads the pending operation, follows the inbox and refreshes it every 5 seconds.
    void start();
    // No more refreshes until `start`.
    void stop();
    bool refreshing() const { return bool(m_timer); }
    // Sound and banner of the notes waiting now.
    void updateAlert();
    // The notes page lies over the screen: no banner meanwhile.
    bool pageOpen() const override { return m_pageOpen; }
    void setPageOpen(bool open) override;
    // The alert sound (the system's beep); tests count it.
    void setAlertSound(std::function<void()> sound) { m_alertSound = std::move(sound); }
    // Tests: runs after a note operation's write and before the inbox is read.
    void setAfterWrite(std::function<void()> seam) { m_afterWrite = std::move(seam); }

private:
    void notesChanged();
    bool alertSessionCurrent(const QString& accessKey) const;
    QCoro::Task<void> readAlertedNote(QString accessKey, QString id);
    QCoro::Task<void> pauseMs(int ms);

    PosAppState& m_state;
    ServiceNotes* m_notes = nullptr;
    TimerHandle m_timer;
    bool m_pageOpen = false;
    QString m_alertAccessKey;
    QSet<QString> m_alertedNotes;
    NoteAnnouncer m_announcer;
    std::function<void()> m_alertSound;
    std::function<void()> m_afterWrite;
};

} // namespace norvan
