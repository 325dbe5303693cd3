/*
 * Runs one SQL text against the Kovra or gateway side and prints the returned packet as JSON. It
 * exits 1 with the message when the call throws.
 */
#include "commands.h"
#include "output.h"

#include "config/error.h"
#include "connectors/bridge.h"

namespace kgw::ctl {

int runQuery(const QStringList &args)
{
    const QString side = args.value(0).toLower();
    if (args.size() < 2 || (side != QLatin1String("kovra") && side != QLatin1String("gateway")))
        return usageError(QStringLiteral("usage: kovragw-ctl query kovra|gateway SQL"));
    // The side word is matched case-insensitively, and the remaining words are joined with single
    // spaces, so an unquoted "select id from t" becomes one statement.
    const QString sql = args.mid(1).join(QLatin1Char(' '));
    try {
        const QByteArray packet =
            side == QLatin1String("kovra") ? KovraGetDataSetOrRaise(sql) : GatewayGetDataSetOrRaise(sql);
        printOut(packetJson(packet));
        return 0;
    } catch (const std::exception &e) {
        printErr(QStringLiteral("kovragw-ctl: ") + messageOf(e));
        return 1;
    }
}

} // namespace kgw::ctl
