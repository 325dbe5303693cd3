#include "commands.h"

namespace kgw::ctl {

int runPasses(const QStringList &)
{
    printErr(QStringLiteral("kovragw-ctl: 'run' is not available in this build"));
    return 1;
}

} // namespace kgw::ctl
