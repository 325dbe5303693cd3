#include "laborder.h"

#include <stdexcept>

namespace kgw::plugin {

QString mapLabOrderNumber(const QString &orderNumber)
{
    bool ok = false;
    const qint64 number = orderNumber.trimmed().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid lab order number").arg(orderNumber).toStdString());
    return QString::number(number);
}

QString mapLabOrderType(const QString &trackType)
{
    return trackType;
}

} // namespace kgw::plugin
