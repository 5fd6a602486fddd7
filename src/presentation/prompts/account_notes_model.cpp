/*
 * Keeps the working list of notes and the free note apart until submit joins them, and only for
 * the session key given at construction. A preset either toggles its own text in the list or, when
 * it ends in "…", starts the free note.
 */
#include "presentation/prompts/account_notes_model.h"

#include "presentation/shell/terminal_access.h"

namespace norvan {
namespace {

const QString kEllipsis = QStringLiteral("…");

} // namespace

const QStringList& AccountNotesModel::presets() {
    static const QStringList presets{QStringLiteral("Para llevar"), QStringLiteral("Cliente habitual"),
                                     QStringLiteral("Sin prisa"), QStringLiteral("Cumpleaños"),
                                     QStringLiteral("Factura a nombre de…")};
    return presets;
}

AccountNotesModel::AccountNotesModel(QStringList notes, QString accessKey)
    : m_notes(std::move(notes)), m_accessKey(std::move(accessKey)) {}

void AccountNotesModel::preset(const QString& preset) {
    if (preset.endsWith(kEllipsis)) {
        // "Factura a nombre de…" leaves "Factura a nombre de" to be completed, replacing whatever
        // was typed.
        m_freeNote = QString(preset).remove(kEllipsis);
        return;
    }
    if (m_notes.contains(preset))
        m_notes.removeAll(preset);
    else
        m_notes.append(preset);
}

void AccountNotesModel::remove(const QString& note) {
    m_notes.removeAll(note);
}

bool AccountNotesModel::chosen(const QString& preset) const {
    if (!preset.endsWith(kEllipsis))
        return m_notes.contains(preset);
    // The finished note no longer equals the preset, so its beginning is compared: "Factura a
    // nombre de X" marks the chip.
    const QString start = QString(preset).remove(kEllipsis);
    for (const QString& note : m_notes) {
        if (note.startsWith(start))
            return true;
    }
    return false;
}

std::optional<QStringList> AccountNotesModel::submit() const {
    if (TerminalAccess::instance().value() != m_accessKey)
        return std::nullopt;
    // Works on a copy, so submitting leaves the model as it was.
    QStringList notes = m_notes;
    const QString typed = m_freeNote.trimmed();
    // A blank free note or one already listed adds nothing.
    if (!typed.isEmpty() && !notes.contains(typed))
        notes.append(typed);
    return notes;
}

} // namespace norvan
