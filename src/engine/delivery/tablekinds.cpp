/*
 * Answers, from the catalog of the table's own database, whether that table rolls back.
 */
#include "tablekinds.h"

namespace kgw {

bool TableKinds::rollsBack(Database database, const QString &table)
{
    const std::optional<CatalogTable> &found = (database == Database::Kovra ? m_kovra : m_gateway).table(table);
    return !found || found->rollsBack;
}

} // namespace kgw
