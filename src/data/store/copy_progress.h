#pragma once

#include <functional>

namespace norvan {

// How far a verified copy has got, 0 to 100, over four stages: the pages written, the check,
// the copy read again for its digest, then its sync and name (only the finished copy gives 100).
// Called on the copying thread, once for each percent reached.
using CopyProgress = std::function<void(int percent)>;
// A stage's share of its own work done, 0 to 1.
using StageProgress = std::function<void(double share)>;

} // namespace norvan
