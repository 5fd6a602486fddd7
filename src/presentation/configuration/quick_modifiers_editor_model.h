#pragma once

#include "domain/family.h"
#include "domain/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// One remark of a quick-modifier list; a supplement above 0 makes a priced line.
struct QuickModifierEntry {
    QString text;
    qint64 cents = 0;
};

// The quick modifiers editor: one scope's list at a time (the bar's and the kitchen's defaults,
// then one per family), edited on the page and saved as shown.
class QuickModifiersEditorModel {
public:
    static const QString barScope;
    static const QString kitchenScope;
    static const QString saved;

    explicit QuickModifiersEditorModel(PosStore& store);

    // Reads the active families, then the current scope's list.
    void open();
    // Reads the current scope's list from the terminal's options: the stored one, else the built-in
    // one of a destination or nothing for a family. What is read counts as unchanged.
    void load();

    struct ScopeChoice {
        QString key;
        QString label;
    };
    QList<ScopeChoice> scopes() const;
    const QString& scope() const { return m_scope; }
    // Switches at once, dropping unsaved changes to the list; the fields and the error stay.
    void chooseScope(const QString& key);

    const QList<QuickModifierEntry>& rows() const { return m_rows; }
    // "Sin precio · va a la nota" or "Suplemento 1,00 €".
    static QString caption(const QuickModifierEntry& entry);
    void remove(int index);

    const QString& text() const { return m_text; }
    const QString& supplement() const { return m_supplement; }
    void setText(const QString& text) { m_text = text; }
    void setSupplement(const QString& supplement) { m_supplement = supplement; }
    // Appends the typed entry and empties the fields; refused with the error line otherwise.
    bool add();

    const std::optional<QString>& error() const { return m_error; }
    bool saving() const { return m_saving; }
    // The list differs from the one last loaded or saved, or a field holds text.
    bool dirty() const;
    // Saves the list as shown under the scope; true when the store took it.
    bool save();

private:
    Json rowsJson() const;

    PosStore& m_store;
    QList<Family> m_families;
    QString m_scope;
    QList<QuickModifierEntry> m_rows;
    QString m_text;
    QString m_supplement;
    std::optional<QString> m_error;
    QString m_savedList = QStringLiteral("[]");
    bool m_saving = false;
};

} // namespace norvan
