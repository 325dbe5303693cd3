#pragma once

// The connector libraries of the process. Each is loaded by its first call and stays loaded until the process ends,
// with the database sessions it keeps (a library file replaced meanwhile takes effect at the next start). A library
// that could not be loaded is tried again by the next call, so one installed later is picked up. Safe to call from
// any thread.

#include "connectors/sharedlibrary.h"

#include <QString>

namespace kgw {

// The library of `file` (a path, or a bare file name for the platform's search), loaded now unless this process
// loaded it before. Null, with the platform's reason in `error`, when it cannot be loaded.
SharedLibrary *keptLibrary(const QString &file, QString &error);

} // namespace kgw
