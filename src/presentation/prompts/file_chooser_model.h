#pragma once

#include "presentation/prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace norvan {

// The touch file chooser without widgets: one folder's subfolders and the files of the asked
// types, a way up, places to jump to (documents, home, mounted drives) and the files chosen.
class FileChooserModel {
public:
    struct Entry {
        QString name;
        QString path;
        bool folder = false;
    };
    struct Place {
        QString label;
        QString path;
    };

    explicit FileChooserModel(const FileRequest& request);

    const QString& folder() const { return m_folder; }
    const QList<Entry>& entries() const { return m_entries; }
    // "No se puede abrir esta carpeta.", or what the folder lacks; empty when it lists something.
    const QString& emptyText() const { return m_emptyText; }
    bool canGoUp() const;
    void goUp();
    void goTo(const QString& folder);
    // A path typed by hand: a folder opens, a file of the asked types opens its folder chosen;
    // false, with the folder kept, when it is neither.
    bool goToTyped(const QString& path);
    // A folder opens; a file is chosen (with `several`, toggled), any other one let go.
    void tap(int row);
    bool chosen(const QString& path) const { return m_chosen.contains(path); }
    const QStringList& chosenPaths() const { return m_chosen; }
    QList<Place> places() const;
    // "Copia SQLite (.sqlite)": what the list shows, under the folder.
    QString typesText() const;

private:
    void read();
    bool wanted(const QString& fileName) const;

    QStringList m_extensions; // lower case, without the dot; empty: any file
    QList<FileTypeGroup> m_types;
    bool m_several;
    QString m_folder;
    QList<Entry> m_entries;
    QString m_emptyText;
    QStringList m_chosen;
};

} // namespace norvan
