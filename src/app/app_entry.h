#pragma once

#include <QtGlobal>

#if defined(NORVAN_APP_LIBRARY)
#define NORVAN_APP_EXPORT Q_DECL_EXPORT
#else
#define NORVAN_APP_EXPORT Q_DECL_IMPORT
#endif

namespace norvan {

// The application behind the host: takes the command line unchanged and returns the exit code.
NORVAN_APP_EXPORT int runApplication(int argc, char** argv);

} // namespace norvan
