#pragma once

// The bodies of the database exports, shared by kovracon (Kovra database) and extcon (gateway database). Each runs on
// the calling thread's session of the section's database (threadsessions.h).

#include "config/gwconfig.h"
#include "connectors/connector_abi.h"

namespace kgw::plugin {

int getDataSet(ConfigSection section, KgwOut *packet, const char *sql, KgwOut *error) noexcept;
int updateDelta(ConfigSection section, const unsigned char *delta, size_t size, const char *sql, int *result,
                KgwOut *error) noexcept;
int getSerialNumber(const char *name, long long *value, KgwOut *error) noexcept;
int getDataSetChunks(ConfigSection section, KgwChunks *chunks, const char *sql, int rowsPerChunk,
                     KgwOut *error) noexcept;
int transaction(ConfigSection section, int action, KgwOut *error) noexcept;

} // namespace kgw::plugin
