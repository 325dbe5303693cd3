// LISEncryptionUtilsLIB: maps Kovra lab order numbers and event words to the ones the gateway expects. It answers
// only while the Kovra database does.

#include "common/exportguard.h"
#include "common/laborder.h"
#include "common/threadsessions.h"

using namespace kgw;

extern "C" {

KGW_EXPORT int Kovra_gwGetLabOrderNumber(const char *orderNumber, int /*trackId*/, const char * /*hospitalCode*/,
                                         KgwOut *answer, KgwOut *error)
{
    return plugin::guardedExport(error, [&] {
        plugin::requireAnsweringDatabase(ConfigSection::Kovra);
        plugin::writeOut(answer, plugin::mapLabOrderNumber(plugin::textArgument(orderNumber)).toUtf8());
    });
}

KGW_EXPORT int Kovra_gwGetLabOrderType(const char *trackType, int /*trackId*/, const char * /*hospitalCode*/,
                                       KgwOut *answer, KgwOut *error)
{
    return plugin::guardedExport(error, [&] {
        plugin::requireAnsweringDatabase(ConfigSection::Kovra);
        plugin::writeOut(answer, plugin::mapLabOrderType(plugin::textArgument(trackType)).toUtf8());
    });
}
}
