#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// The notes of an open account being edited, without widgets: presets toggle, a free note is
// typed, notes are removed; `submit` answers the new list only under the session it opened with.
class AccountNotesModel {
public:
    static constexpr int kNoteLength = 80;
    static const QStringList& presets();

    AccountNotesModel(QStringList notes, QString accessKey);

    const QStringList& notes() const { return m_notes; }
    const QString& accessKey() const { return m_accessKey; }
    const QString& freeNote() const { return m_freeNote; }
    void setFreeNote(const QString& text) { m_freeNote = text; }

    // A preset ending in "…" starts the free note; any other is added, or removed when present.
    void preset(const QString& preset);
    void remove(const QString& note);
    // The chip shows chosen: a note equals the preset, or begins with an open-ended one.
    bool chosen(const QString& preset) const;
    // The notes with the free note appended when new; nothing after a change of session.
    std::optional<QStringList> submit() const;

private:
    QStringList m_notes;
    QString m_accessKey;
    QString m_freeNote;
};

} // namespace norvan
