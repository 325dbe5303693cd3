#pragma once

// The connector libraries of the process. Each is loaded by its first call and stays loaded until the process ends,
// with the database sessions it keeps: later calls neither look for the file nor load it again (a library replaced
// meanwhile takes effect at the next start). A library that could not be loaded is looked for again by the next
// call, so one installed later is picked up. Safe to call from any thread.

#include "connectors/sharedlibrary.h"

#include <QString>

#include <functional>

namespace kgw {

// The library kept under `key`; the first time, the file that `locate` names (a path, or a bare file name for the
// platform's search) is loaded and kept under `key`. Null, with the platform's reason in `error`, when it cannot be
// loaded.
SharedLibrary *keptLibrary(const QString &key, const std::function<QString()> &locate, QString &error);

} // namespace kgw
