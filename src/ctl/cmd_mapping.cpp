#include "commands.h"

namespace kgw::ctl {

int runMapping(const QStringList &)
{
    printErr(QStringLiteral("kovragw-ctl: 'mapping' is not available in this build"));
    return 1;
}

} // namespace kgw::ctl
