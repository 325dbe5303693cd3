/*
 * Maps lab order fields: numbers are parsed and rewritten as plain decimal text, and track types
 * pass through unchanged.
 */
#include "laborder.h"

#include "config/error.h"

namespace kgw::plugin {

QString mapLabOrderNumber(const QString &orderNumber)
{
    bool ok = false;
    // ' 0042 ' becomes "42" after trimming.
    const qint64 number = orderNumber.trimmed().toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid lab order number").arg(orderNumber));
    return QString::number(number);
}

QString mapLabOrderType(const QString &trackType)
{
    return trackType;
}

} // namespace kgw::plugin
