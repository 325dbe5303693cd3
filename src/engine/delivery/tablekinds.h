#pragma once

// Whether a table can take back what an event wrote into it: a table of a transactional engine (InnoDB) rolls back
// with the event's transaction, one of MyISAM, Aria or MEMORY keeps every row the moment it is written. The server's
// own catalog says which; each table is asked about once, for as long as the object lives (a pass), so a table
// changed to another engine is seen by the next pass.

#include "connectors/catalog.h"
#include "writegate.h"

#include <QString>

namespace kgw {

class TableKinds {
public:
    // A table the catalog does not list counts as one that rolls back: writing to it fails anyway.
    bool rollsBack(Database database, const QString &table);

private:
    Catalog m_kovra{ConfigSection::Kovra};
    Catalog m_gateway{ConfigSection::Gateway};
};

} // namespace kgw
