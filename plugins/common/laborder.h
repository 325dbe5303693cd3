#pragma once

// The lab order mapping of LISEncryptionUtilsLIB: Kovra order numbers and event words go to the gateway as they are.

#include <QString>

namespace kgw::plugin {

// The decimal text of the integer given; text that is not an integer is an error.
QString mapLabOrderNumber(const QString &orderNumber);
QString mapLabOrderType(const QString &trackType);

} // namespace kgw::plugin
