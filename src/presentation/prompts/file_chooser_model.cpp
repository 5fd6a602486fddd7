/*
 * Walks the file system for a file chooser and keeps which files are chosen, without any widget.
 * Each move ends in goTo, which cleans the path and calls read to list the folder anew, subfolders
 * first and then the files that pass the type filter. Choices are kept apart from that listing as
 * absolute paths, so they outlive a change of folder and are matched by their exact text. The
 * caller has to read the entries and the empty text again after a move, as nothing here signals a
 * change.
 */
#include "presentation/prompts/file_chooser_model.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>

namespace norvan {

namespace {

// A volume a person plugs in: a USB stick or a card, which the desktop mounts under /media or
// /run/media. The system's own mounts (/, /boot, /mnt…) are not places to pick a file from.
bool removableMount(const QStorageInfo& volume) {
    if (!volume.isValid() || !volume.isReady())
        return false;
    const QString root = volume.rootPath();
#ifdef Q_OS_WIN
    return root.size() <= 3; // "D:/"
#else
    return root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/"));
#endif
}

} // namespace

FileChooserModel::FileChooserModel(const FileRequest& request)
    : m_types(request.types), m_several(request.several) {
    // The groups are flattened into one lower-case list, so that "SQLITE" in the request still
    // matches "copia.sqlite" in wanted.
    for (const FileTypeGroup& group : request.types) {
        for (const QString& extension : group.extensions)
            m_extensions.append(extension.toLower());
    }
    // An empty or missing start folder falls back to Documents, and that one to the home folder.
    QString start = request.folder;
    if (start.isEmpty() || !QDir(start).exists())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    goTo(start);
}

bool FileChooserModel::canGoUp() const {
    return !QDir(m_folder).isRoot();
}

void FileChooserModel::goUp() {
    if (!canGoUp())
        return;
    QDir up(m_folder);
    up.cdUp();
    goTo(up.absolutePath());
}

void FileChooserModel::goTo(const QString& folder) {
    m_folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    read();
}

bool FileChooserModel::goToTyped(const QString& path) {
    const QFileInfo typed(QDir::fromNativeSeparators(path.trimmed()));
    if (path.trimmed().isEmpty() || !typed.isAbsolute() || !typed.exists())
        return false;
    if (typed.isDir()) {
        goTo(typed.absoluteFilePath());
        return true;
    }
    // Tested before any move, so a file of another type leaves the folder and the choices as they
    // were.
    if (!wanted(typed.fileName()))
        return false;
    goTo(typed.absolutePath());
    // Cleaned so that it equals the path of its row, as choices are compared as text:
    // "/a/../b/x.sqlite" becomes "/b/x.sqlite".
    const QString file = QDir::cleanPath(typed.absoluteFilePath());
    // Unlike a tap, typing a file that is already chosen does not let it go.
    if (!m_chosen.contains(file))
        m_chosen = m_several ? m_chosen + QStringList{file} : QStringList{file};
    return true;
}

void FileChooserModel::tap(int row) {
    if (row < 0 || row >= m_entries.size())
        return;
    // A copy, not a reference: goTo refills m_entries, which would leave a reference to the row
    // dangling.
    const Entry entry = m_entries.at(row);
    if (entry.folder) {
        goTo(entry.path);
        return;
    }
    if (m_chosen.contains(entry.path))
        m_chosen.removeAll(entry.path);
    else if (m_several)
        m_chosen.append(entry.path);
    else
        m_chosen = {entry.path};
}

QList<FileChooserModel::Place> FileChooserModel::places() const {
    QList<Place> found;
    const auto add = [&found](const QString& label, const QString& path) {
        if (path.isEmpty() || !QDir(path).exists())
            return;
        // A folder already listed is skipped, so if Documents is the home folder itself, only the
        // first label appears.
        for (const Place& known : std::as_const(found)) {
            if (QDir(known.path) == QDir(path))
                return;
        }
        found.append({label, QDir::cleanPath(path)});
    };
    add(QStringLiteral("Documentos"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    add(QStringLiteral("Carpeta personal"), QDir::homePath());
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (removableMount(volume))
            add(volume.displayName(), volume.rootPath());
    }
    return found;
}

QString FileChooserModel::typesText() const {
    QStringList groups;
    for (const FileTypeGroup& group : m_types) {
        QStringList dotted;
        for (const QString& extension : group.extensions)
            dotted.append(QLatin1Char('.') + extension);
        groups.append(group.label + QStringLiteral(" (") + dotted.join(QStringLiteral(", ")) +
                      QLatin1Char(')'));
    }
    return groups.join(QStringLiteral(" · "));
}

bool FileChooserModel::wanted(const QString& fileName) const {
    if (m_extensions.isEmpty())
        return true;
    // suffix takes what follows the last dot, so "copia.tar.gz" counts as "gz".
    return m_extensions.contains(QFileInfo(fileName).suffix().toLower());
}

void FileChooserModel::read() {
    m_entries.clear();
    m_emptyText.clear();
    const QDir dir(m_folder);
    // The old listing is already cleared at this point, so a folder that cannot be read shows its
    // message and no stale rows.
    if (!dir.exists() || !dir.isReadable()) {
        m_emptyText = QStringLiteral("No se puede abrir esta carpeta.");
        return;
    }
    QCollator collator;
    // Digits compare as numbers, so "copia2" comes before "copia10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto byName = [&collator](const Entry& a, const Entry& b) {
        return collator.compare(a.name, b.name) < 0;
    };
    QList<Entry> folders;
    QList<Entry> files;
    const QFileInfoList listed = dir.entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : listed) {
        if (info.isDir())
            folders.append({info.fileName(), info.absoluteFilePath(), true});
        else if (wanted(info.fileName()))
            files.append({info.fileName(), info.absoluteFilePath(), false});
    }
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    m_entries = folders + files;
    if (m_entries.isEmpty())
        m_emptyText = m_extensions.isEmpty()
                          ? QStringLiteral("Esta carpeta está vacía.")
                          : QStringLiteral("Aquí no hay carpetas ni ficheros de este tipo.");
}

} // namespace norvan
