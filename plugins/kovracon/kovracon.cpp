// kovracon: the connector of the Kovra database (settings: KovraConfig of gwconfig.xml).

#include "common/connectorexports.h"

using namespace kgw;

extern "C" {

// Each export forwards to the shared implementation with ConfigSection::Kovra, so this library
// works only on the Kovra database.
KGW_EXPORT int Kovra_gwGetDataSet(KgwOut *packet, const char *sql, KgwOut *error)
{
    return plugin::getDataSet(ConfigSection::Kovra, packet, sql, error);
}

KGW_EXPORT int Kovra_gwUpdateDelta(const unsigned char *delta, size_t size, const char *sql, int *result, KgwOut *error)
{
    return plugin::updateDelta(ConfigSection::Kovra, delta, size, sql, result, error);
}

// The only export that passes no ConfigSection; the gateway library has no counterpart.
KGW_EXPORT int Kovra_gwGetSerialNumber(const char *name, long long *value, KgwOut *error)
{
    return plugin::getSerialNumber(name, value, error);
}

KGW_EXPORT int Kovra_gwGetDataSetChunks(KgwChunks *chunks, const char *sql, int rowsPerChunk, KgwOut *error)
{
    return plugin::getDataSetChunks(ConfigSection::Kovra, chunks, sql, rowsPerChunk, error);
}

KGW_EXPORT int Kovra_gwTransaction(int action, KgwOut *error)
{
    return plugin::transaction(ConfigSection::Kovra, action, error);
}
}
