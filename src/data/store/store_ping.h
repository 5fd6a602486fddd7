#pragma once

namespace norvan {

class PosStore;

// Whether the store's database answers a trivial query now; false when closed or failing. Never
// throws.
bool pingStore(PosStore& store) noexcept;

} // namespace norvan
