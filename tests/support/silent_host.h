#pragma once

#include "presentation/shell/window_host.h"

namespace norvan::test {

// A terminal window with no host program behind it: every call answers "missing".
class SilentHost : public WindowHost {
public:
    WindowReply call(const QString&, const QVariant&) override {
        return {WindowReply::Status::missing, {}, {}, {}};
    }
};

} // namespace norvan::test
