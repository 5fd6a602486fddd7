#pragma once

#include "domain/json.h"

#include <initializer_list>
#include <string_view>

namespace norvan {

// Staff, role rules, time-clock corrections and ticket designs as the online account sees and
// changes them. What runs inside a transaction is in remote_management_internal.h.
class RemoteManagement {
public:
    using Keys = std::initializer_list<std::string_view>;

    // The shape of every management patch: an object with no key outside `allowed`. Without a
    // required set every allowed key is required; an explicitly empty one requires none. Refuses
    // with "Publicación incompleta o con campos no permitidos."
    static void remoteObject(const Json& value, Keys allowed);
    static void remoteObject(const Json& value, Keys allowed, Keys required);
};

} // namespace norvan
