#include "commands.h"

namespace kgw::ctl {

int runPacket(const QStringList &)
{
    printErr(QStringLiteral("kovragw-ctl: 'packet' is not available in this build"));
    return 1;
}

} // namespace kgw::ctl
