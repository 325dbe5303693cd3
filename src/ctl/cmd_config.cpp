#include "commands.h"

namespace kgw::ctl {

int runConfig(const QStringList &)
{
    printErr(QStringLiteral("kovragw-ctl: 'config' is not available in this build"));
    return 1;
}

} // namespace kgw::ctl
