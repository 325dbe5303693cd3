// kovragw-ctl dry-run kovra|gateway TRACK_ID: what one tracking row's work would write, without writing it.

#include "commands.h"
#include "output.h"

#include "config/error.h"
#include "engine/tools/dryrun.h"

#include <QJsonDocument>

namespace kgw::ctl {

int runDryRun(const QStringList &args)
{
    // Missing words read as empty through value(), so the size check can come after parsing. An
    // unknown direction or a non-numeric id gives the usage text and exit 2.
    const std::optional<Direction> direction = directionFromName(args.value(0));
    bool ok = false;
    const qint64 trackId = args.value(1).toLongLong(&ok);
    if (args.size() != 2 || !direction || !ok)
        return usageError(QStringLiteral("usage: kovragw-ctl dry-run kovra|gateway TRACK_ID"));
    try {
        const DryRun run = DryRunTrackingRow(*direction, trackId);
        printOut(QString::fromUtf8(QJsonDocument(run.result).toJson(QJsonDocument::Indented)).trimmed());
        // The JSON is printed either way. A row that would stay pending also names the result's
        // "error" member on stderr and exits 1.
        if (run.completed)
            return 0;
        printErr(QStringLiteral("kovragw-ctl: the row would stay pending: ") +
                 run.result.value(QStringLiteral("error")).toString());
        return 1;
    } catch (const std::exception &e) {
        printErr(QStringLiteral("kovragw-ctl: ") + messageOf(e));
        return 1;
    }
}

} // namespace kgw::ctl
