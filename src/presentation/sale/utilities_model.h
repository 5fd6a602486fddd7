#pragma once

#include "presentation/prompts/utilities_request.h"
#include "presentation/shell/symbol_icons.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// The look of a section of the catalogue.
struct UtilitySection {
    Symbol icon = Symbol::more;
    QColor color;
    QString description;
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
