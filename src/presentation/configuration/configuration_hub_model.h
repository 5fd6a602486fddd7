#pragma once

#include "presentation/configuration/configuration_entry.h"

#include <QObject>
#include <optional>

namespace norvan {

// What the configuration hub shows and does, without widgets: the chosen group, the search, the
// open page and the one action that may run.
class ConfigurationHubModel : public QObject {
    Q_OBJECT

public:
    explicit ConfigurationHubModel(QList<ConfigurationEntry> entries, QObject* parent = nullptr);

    // A rebuild of the list under the same session keeps the hub's state.
    void setEntries(QList<ConfigurationEntry> entries);
    const QList<ConfigurationEntry>& entries() const { return m_entries; }

    // Groups with at least one live entry that is not a single option, in their order.
    QStringList shownGroups() const;
    const QString& selectedGroup() const { return m_selectedGroup; }
    const QString& searchText() const { return m_searchText; }
    bool searching() const { return !m_searchText.trimmed().isEmpty(); }
    // The entry whose page is shown; none while searching or when it left the list.
    std::optional<ConfigurationEntry> openEntry() const;
    const std::optional<QString>& runningEntryId() const { return m_runningEntryId; }
    QList<ConfigurationEntry> results() const;
    QString heading() const;
    QString subheading() const;

    void setSearchText(const QString& text);
    void clearSearch();
    // To the open page's group.
    void back();
    void selectGroup(const QString& group);
    // A tap on a card: its page inside the hub, or its action awaited; ignored while one runs.
    QCoro::Task<void> open(QString id);

    static const QString noResults;
    static const QString openFailed;

Q_SIGNALS:
    void changed();
    // A failed action's sentence, for the passing notice.
    void failed(const QString& sentence);

private:
    void settleGroup();

    QList<ConfigurationEntry> m_entries;
    QString m_selectedGroup = QStringLiteral("Negocio");
    QString m_searchText;
    std::optional<QString> m_openEntryId;
    std::optional<QString> m_runningEntryId;
};

} // namespace norvan
