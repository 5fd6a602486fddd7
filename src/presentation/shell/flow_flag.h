#pragma once

#include <QObject>
#include <QPointer>

namespace norvan {

// Raises a busy flag of `owner` for one flow and lowers it on every way out of the flow, a
// failure included; a flag of an owner already destroyed is left alone.
class FlowFlag {
public:
    FlowFlag(QObject* owner, bool& flag) : m_owner(owner), m_flag(flag) { m_flag = true; }
    ~FlowFlag() {
        if (m_owner)
            m_flag = false;
    }
    FlowFlag(const FlowFlag&) = delete;
    FlowFlag& operator=(const FlowFlag&) = delete;

private:
    QPointer<QObject> m_owner;
    bool& m_flag;
};

} // namespace norvan
