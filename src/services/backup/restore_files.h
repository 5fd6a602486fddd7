#pragma once

#include <QString>

namespace norvan {

// The file moves of a restore, behind one interface so that a test can make any of them fail.
class RestoreFiles {
public:
    virtual ~RestoreFiles() = default;
    // Each throws when the move did not happen.
    virtual void copy(const QString& from, const QString& to);
    // `from` takes the name `to` in one step, replacing the file there; durable with the folder.
    virtual void replace(const QString& from, const QString& to);
    // A second name for the file (a hard link); `to` must not exist.
    virtual void link(const QString& existing, const QString& to);
    virtual void remove(const QString& path);
    virtual bool exists(const QString& path);
    // A new owner-only folder inside `parent` whose name starts with the prefix.
    virtual QString temporaryFolder(const QString& parent, const QString& prefix);
    virtual void removeFolder(const QString& path);
};

// Same file whatever the spelling: a relative path, a symbolic or hard link, "..".
bool isSameFile(const QString& a, const QString& b);

} // namespace norvan
