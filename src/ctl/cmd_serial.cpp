#include "commands.h"

namespace kgw::ctl {

int runSerial(const QStringList &)
{
    printErr(QStringLiteral("kovragw-ctl: 'serial' is not available in this build"));
    return 1;
}

} // namespace kgw::ctl
