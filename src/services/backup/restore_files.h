#pragma once

#include <QString>

namespace norvan {

// The file moves of a restore, behind one interface so that a test can make any of them fail.
class RestoreFiles {
public:
    virtual ~RestoreFiles() = default;
    // Each throws when the move did not happen.
    virtual void copy(const QString& from, const QString& to);
    virtual void rename(const QString& from, const QString& to);
    virtual void remove(const QString& path);
    virtual bool exists(const QString& path);
    // A new folder whose name starts with the prefix, in the system's temporary folder.
    virtual QString temporaryFolder(const QString& prefix);
    virtual void removeFolder(const QString& path);
};

} // namespace norvan
