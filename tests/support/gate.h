#pragma once

#include <QObject>

namespace norvan::test {

// Holds a coroutine until the test opens it: `co_await qCoro(&gate, &Gate::opened)` resumes
// inside `open()`, each waiter once. Not a QObject's own signal such as `objectNameChanged`:
// those carry Qt's private tag, which QCoro binds from a null pointer (a sanitizer report).
class Gate : public QObject {
    Q_OBJECT

public:
    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();
};

} // namespace norvan::test
