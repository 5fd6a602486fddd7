#pragma once

#include "presentation/shell/pos_app_notifiers.h"

namespace norvan::test {

// The count of fixed buttons a page's top bar leaves room for, for one test: ten at a 1024 px
// window. The notifiers are the process's, so the count goes back at the end.
class FixedShown {
public:
    explicit FixedShown(int count) { PosAppNotifiers::instance().setFixedShown(count); }
    ~FixedShown() { PosAppNotifiers::instance().setFixedShown(m_before); }
    FixedShown(const FixedShown&) = delete;
    FixedShown& operator=(const FixedShown&) = delete;

private:
    const int m_before = PosAppNotifiers::instance().fixedShown();
};

} // namespace norvan::test
