#pragma once

// How a select that is read in packets reaches the client. Streamed, the server sends the rows as the reader takes
// them: the lightest way, but the statement runs until the last row is taken, and a table of an engine without row
// versions (MyISAM, Aria, MEMORY) stays locked for reading that long, which holds up every writer to it while the
// packets are written elsewhere. Tables that keep versions of their rows (InnoDB) are read from a snapshot and lock
// nothing. A read that cannot be streamed safely goes through a server-side cursor, which costs the server a
// temporary copy of the result but frees the tables as soon as the statement has run.

namespace kgw::plugin {

class MySqlSession;
class PreparedStatement;

enum class PacketRead { Streamed, Cursor };

// Streamed when every base table of the session's database and of the databases the select's columns come from is
// InnoDB, and no column is a FLOAT (whose text keeps only six digits). A table read in a third database, through a
// subquery only, is not seen.
PacketRead packetReadFor(MySqlSession &session, PreparedStatement &select);

} // namespace kgw::plugin
