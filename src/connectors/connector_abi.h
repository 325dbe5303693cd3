#pragma once

/* The C interface between the host and the three connector libraries (kovracon, extcon, LISEncryptionUtilsLIB).
 * C linkage; no C++ type or exception crosses it; every text is UTF-8. Each export returns 0 on success; on failure
 * it writes a message through `error` and returns non-zero. Results are written through KgwOut before the export
 * returns, so the host owns every byte. The host loads each library once and keeps it until it exits; a library
 * keeps its database sessions from one call to the next (one per database and calling thread), and finds out itself
 * whether its database answers. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What an export returns. */
#define KGW_STATUS_OK 0
#define KGW_STATUS_FAILED 1 /* an error; `error` says what */
#define KGW_STATUS_UNREACHABLE                                                                                         \
    2 /* the database stopped answering during the call: a write's outcome is unknown;                                 \
         `error` holds the client's message */
#define KGW_STATUS_NOT_CONNECTED                                                                                       \
    3 /* no session to the database could be had before the call began (the settings                                   \
         could not be read, the server refused or did not answer): nothing was done;                                   \
         `error` holds the reason */

typedef struct KgwOut {
    void (*put)(void *ctx, const char *bytes, size_t size);
    void *ctx;
} KgwOut;

#if defined(_WIN32)
#define KGW_EXPORT __declspec(dllexport)
#else
#define KGW_EXPORT __attribute__((visibility("default")))
#endif

/* Where GetDataSetChunks hands a result over, packet by packet, with the result's row count. `put` returns 0 to go
   on and anything else to stop the reading (the export then returns KGW_STATUS_FAILED). */
typedef struct KgwChunks {
    int (*put)(void *ctx, const char *packet, size_t size, long long total);
    void *ctx;
} KgwChunks;

/* What Transaction does. Between BEGIN and COMMIT or ROLLBACK, the UpdateDelta calls of the calling thread go into one
   transaction of the library's session; a session lost meanwhile takes the transaction with it, and the calls after
   that report the database as unreachable until the ROLLBACK. */
#define KGW_TRANSACTION_BEGIN 1
#define KGW_TRANSACTION_COMMIT 2
#define KGW_TRANSACTION_ROLLBACK 3

typedef int (*KgwGetDataSetFn)(KgwOut *packet, const char *sql, KgwOut *error);
/* Optional (a library without it is read with GetDataSet): the rows of the select in packets of at most
   `rowsPerChunk` rows, in order; a result without rows makes one packet with its fields. */
typedef int (*KgwGetDataSetChunksFn)(KgwChunks *chunks, const char *sql, int rowsPerChunk, KgwOut *error);
/* Optional (a library without it writes each change packet on its own). */
typedef int (*KgwTransactionFn)(int action, KgwOut *error);
typedef int (*KgwUpdateDeltaFn)(const unsigned char *delta, size_t size, const char *sql, int *result, KgwOut *error);
typedef int (*KgwGetSerialNumberFn)(const char *name, long long *value, KgwOut *error);
typedef int (*KgwGetLabOrderNumberFn)(const char *orderNumber, int trackId, const char *hospitalCode, KgwOut *answer,
                                      KgwOut *error);
typedef int (*KgwGetLabOrderTypeFn)(const char *trackType, int trackId, const char *hospitalCode, KgwOut *answer,
                                    KgwOut *error);

#ifdef __cplusplus
}
#endif
