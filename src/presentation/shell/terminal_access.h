#pragma once

#include <QObject>
#include <QString>

namespace norvan {

// The access key of the session at the terminal, for the whole program. Empty at start; set after
// each sign-in, each reload of the main screen and each lock. Listeners hear only changes.
class TerminalAccess : public QObject {
    Q_OBJECT

public:
    static TerminalAccess& instance();
    const QString& value() const { return m_value; }
    void set(const QString& key);

Q_SIGNALS:
    void changed(const QString& key);

private:
    TerminalAccess() = default;
    QString m_value;
};

} // namespace norvan
