#pragma once

#include "presentation/shell/symbol_icons.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

// One entry of the actions catalogue. Without an action it is shown greyed, with its reason.
struct UtilityAction {
    using Run = std::function<QCoro::Task<void>()>;

    QString section;
    QString title;
    QString subtitle;
    Symbol icon = Symbol::more;
    Run action;
    QString disabledReason;

    bool available() const { return bool(action); }
    // The disabled reason, or the sentence for an entry that needs an account.
    QString reason() const;
};

// The look of a section of the catalogue.
struct UtilitySection {
    Symbol icon = Symbol::more;
    QColor color;
    QString description;
};

// The catalogue as the sale screen opens it; the answer is the index of the entry tapped.
struct UtilitiesRequest {
    QList<UtilityAction> actions;
    QString initialSection;
    QString hint;
    QString accessKey; // the session it opened under
};

// The look of a section by its name.
UtilitySection utilitySectionStyle(const QString& name);

// What the catalogue shows, without widgets: the sections in their order, the one selected, the
// search and the tiles it leaves.
class UtilitiesModel {
public:
    explicit UtilitiesModel(UtilitiesRequest request);

    const UtilitiesRequest& request() const { return m_request; }
    const QStringList& sections() const { return m_sections; }
    const QString& selected() const { return m_selected; }
    const QString& search() const { return m_search; }
    bool searching() const { return !m_search.trimmed().isEmpty(); }

    // A section tap: selected, and the search emptied.
    void selectSection(const QString& name);
    void setSearch(const QString& text);

    // Indexes into the request's actions of the tiles shown, in list order.
    QList<int> tiles() const;
    QString title() const;
    // The line under the title; empty when the selected section has no description.
    QString description() const;
    // "2 de 5 disponibles", or "3 previstas" for "Próximamente".
    QString sectionCount(const QString& name) const;

private:
    UtilitiesRequest m_request;
    QStringList m_sections;
    QString m_selected;
    QString m_search;
};

} // namespace norvan
