#pragma once

// One table mapping as the records of a transfer use it, worked out from its field mappings once: which field
// mappings pair rows (the locate key) and where each value goes (the column plan of the direction). A pass keeps one
// plan per table mapping it runs (MappingPlans), so the transfer of each event starts from it instead of reading the
// mapping store's nested tables and walking them again for every row.

#include "columnplan.h"
#include "dataset/clientdataset.h"
#include "engine/host/passcommon.h"
#include "engine/host/passhost.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace kgw {

class MappingPlan {
public:
    // From a table mapping's field mappings (two copies of them: the plan walks each); what cannot be read raises.
    MappingPlan(ClientDataSet &fieldMappings, ClientDataSet &fieldMappingsCopy, ValueFlow flow, bool useTracks);

    const ColumnPlan &columns() const { return m_columns; }
    bool usesTracks() const { return m_usesTracks; }
    // The gateway field names of the locate fields, in order.
    QStringList gatewayKeyFields() const;

    // The locate key of the current row of `rows`, which hold the Kovra side's fields (`kovraSide`) or the
    // gateway's, naming the other side's fields; a stop request seen after any field mapping ends the walk. A locate
    // field missing from `rows` raises, which ends the whole transfer (it would fail for every row alike).
    KeyResult locateKey(PassHost &host, ClientDataSet &rows, bool kovraSide, LocateKey &key) const;
    // The same without a stop request to heed.
    LocateKey keyOf(ClientDataSet &rows, bool kovraSide) const;

private:
    void readKeySteps(ClientDataSet &fieldMappingsCopy);

    // One step per field mapping, in order: whether it is a locate field, and the names on both sides.
    struct KeyStep {
        bool locate = false;
        QString kovraName;
        QString gatewayName;
    };
    QList<KeyStep> m_keySteps;
    ColumnPlan m_columns;
    bool m_usesTracks;
};

// The plans of one pass, one for each table mapping and use.
class MappingPlans {
public:
    // The plan of the current table mapping of `tables`, made at its first use in the pass.
    const MappingPlan &of(ClientDataSet &tables, ValueFlow flow, bool useTracks);

private:
    QHash<QString, std::shared_ptr<MappingPlan>> m_plans;
};

} // namespace kgw
