#include "commands.h"

namespace kgw::ctl {

int runQuery(const QStringList &)
{
    printErr(QStringLiteral("kovragw-ctl: 'query' is not available in this build"));
    return 1;
}

} // namespace kgw::ctl
