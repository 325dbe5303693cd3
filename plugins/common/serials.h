#pragma once

// Named serials in the Kovra table `serial` (`name`, `serial_no`), created when missing. Drawing is one atomic
// statement on the row, so callers in any number of processes never get the same value.

#include "mysqlsession.h"

#include <QString>

namespace kgw::plugin {

qint64 drawSerial(MySqlSession &session, const QString &name);

} // namespace kgw::plugin
