#pragma once

// Every MySQL session the program opens is opened here, so the connection tests, the configuration dialog, the
// connector libraries and the gateway lease reach a server the same way: always over TCP (so "localhost" with a PORT
// reaches that port and not a local socket), with the password the settings hold (from PASSWORD or PASSWORD_FILE),
// and with TLS as SSL_MODE asks. A session that cannot be encrypted and checked as asked is refused with the client
// library's reason and the database named; it is never tried again without TLS.

#include "gwconfig.h"

struct st_mysql;

namespace kgw {

struct SessionOptions {
    const char *characterSet = "utf8mb4";
    unsigned int connectTimeout = 5; // seconds to give a host that does not answer
    unsigned int ioTimeout = 0;      // seconds a read or write may wait for the server; 0 keeps the client's default
    unsigned long clientFlags = 0;   // CLIENT_* flags of mysql_real_connect
};

// A fresh handle for ConnectMySql, after the client library's one-time set-up (which two threads must not do at once).
// Null when out of memory.
::st_mysql *NewMySqlHandle();

// Connects `mysql` (fresh from NewMySqlHandle) to the server of `settings`; an empty database name connects without
// a default database. Empty on success; otherwise why not: the client's message (mysql_errno then tells its code, 0
// for a PEM file that cannot be read), naming the database when TLS is at fault. The caller closes the handle
// either way.
QString ConnectMySql(::st_mysql *mysql, const ConnectionSettings &settings, const SessionOptions &options);

// How the connected session travels.
SessionSecurity SecurityOf(::st_mysql *mysql);

} // namespace kgw
