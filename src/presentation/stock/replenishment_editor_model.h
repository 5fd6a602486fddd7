#pragma once

#include "presentation/prompts/replenishment_editor_request.h"

#include <QString>
#include <optional>
#include <tuple>

namespace norvan {

// The shopping-list entry editor without widgets: the four texts and the priority as typed, the
// operation id of the save, and the sentence of the last refusal. It checks nothing itself: the
// store refuses with one sentence, shown as it comes.
class ReplenishmentEditorModel {
public:
    static const QString failureSentence;

    explicit ReplenishmentEditorModel(ReplenishmentEditorRequest request);

    // A whole number, blanks around it and a sign allowed; anything else, and a number beyond 64
    // bits, is 0, which the store refuses.
    static qint64 readQuantity(const QString& text);

    QString title() const;
    bool editing() const { return m_request.item.has_value(); }
    const QString& accessKey() const { return m_access; }
    // The session the editor opened under is still the store's.
    bool allowed() const;
    bool saving() const { return m_saving; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& operationId() const { return m_operationId; }

    QString name;
    QString quantity;
    QString unit;
    QString note;
    bool priority = false;

    // Saves the entry; true when the editor closes as saved. A refusal stays as the error.
    bool save();

private:
    // Compared whole: joined into one text, two different contents can read alike.
    using Attempt = std::tuple<QString, QString, QString, QString, bool>;

    ReplenishmentEditorRequest m_request;
    QString m_access;
    QString m_operationId;
    std::optional<Attempt> m_lastAttempt;
    std::optional<QString> m_error;
    bool m_saving = false;
};

} // namespace norvan
