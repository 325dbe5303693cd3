// extcon: the connector of the gateway database (settings: GatewayConfig of gwconfig.xml).

#include "common/connectorexports.h"

using namespace kgw;

extern "C" {

// Each export forwards to the shared implementation with ConfigSection::Gateway, so this library
// works only on the gateway database.
KGW_EXPORT int Kovra_extGetDataSet(KgwOut *packet, const char *sql, KgwOut *error)
{
    return plugin::getDataSet(ConfigSection::Gateway, packet, sql, error);
}

KGW_EXPORT int Kovra_extUpdateDelta(const unsigned char *delta, size_t size, const char *sql, int *result,
                                    KgwOut *error)
{
    return plugin::updateDelta(ConfigSection::Gateway, delta, size, sql, result, error);
}

KGW_EXPORT int Kovra_extGetDataSetChunks(KgwChunks *chunks, const char *sql, int rowsPerChunk, KgwOut *error)
{
    return plugin::getDataSetChunks(ConfigSection::Gateway, chunks, sql, rowsPerChunk, error);
}

// action is passed on unchanged; its meaning is decided by plugin::transaction.
KGW_EXPORT int Kovra_extTransaction(int action, KgwOut *error)
{
    return plugin::transaction(ConfigSection::Gateway, action, error);
}
}
