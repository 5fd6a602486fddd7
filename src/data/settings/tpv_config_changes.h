#pragma once

#include "data/store/pos_store.h"

#include <QObject>

namespace norvan {

// Program-wide notice that a store reloaded its terminal options. Delivered through the event loop,
// after the load that raised it returned. The store may be gone by then: listeners compare the
// pointer with their own store before they use it. The store's full type is included so that the
// signal's argument type is registered with the meta-object system.
class TpvConfigChanges : public QObject {
    Q_OBJECT
public:
    static TpvConfigChanges& instance();
    Q_SIGNAL void changed(norvan::PosStore* store);

private:
    TpvConfigChanges() = default;
};

} // namespace norvan
