#pragma once

#include <QString>
#include <QTemporaryDir>

namespace norvan::test {

// A private folder per test with the path of a database file inside it.
class TempDatabase {
public:
    TempDatabase();
    QString path() const { return m_dir.filePath(QStringLiteral("pos.sqlite")); }
    QString dir() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace norvan::test
