#pragma once

namespace norvan {

// The running program's version as logs, copies and the start-up notice name it.
inline constexpr char applicationVersion[] = "0.22.3+101";

} // namespace norvan
