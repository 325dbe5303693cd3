/*
 * Prints the next value drawn from a named Kovra serial, exiting 1 with the message when the draw
 * throws.
 */
#include "commands.h"
#include "output.h"

#include "config/error.h"
#include "connectors/bridge.h"

namespace kgw::ctl {

int runSerial(const QStringList &args)
{
    // The command needs exactly one word that is not blank after trimming, and otherwise exits 2.
    if (args.size() != 1 || args.first().trimmed().isEmpty())
        return usageError(QStringLiteral("usage: kovragw-ctl serial NAME"));
    try {
        printOut(QString::number(KovraGetSerialNumber(args.first())));
        return 0;
    } catch (const std::exception &e) {
        printErr(QStringLiteral("kovragw-ctl: ") + messageOf(e));
        return 1;
    }
}

} // namespace kgw::ctl
