/*
 * Builds the pair-and-place plan of a table mapping once and keeps it for the pass. The
 * constructor hands the field mappings to the column plan, then walks the second copy to record
 * one step per field mapping: whether it is a locate field, and its names on both sides. locateKey
 * and keyOf walk those steps against the current row of a row set to build a key that names the
 * other side's fields. MappingPlans caches plans under a text built from the table mapping's
 * record number, the flow and the track flag.
 */
#include "mappingplan.h"

namespace kgw {

MappingPlan::MappingPlan(ClientDataSet &fieldMappings, ClientDataSet &fieldMappingsCopy, ValueFlow flow, bool useTracks)
    : m_columns(fieldMappings, flow, useTracks), m_usesTracks(useTracks)
{
    readKeySteps(fieldMappingsCopy);
}

void MappingPlan::readKeySteps(ClientDataSet &fieldMappingsCopy)
{
    // An inactive copy leaves no steps, so gatewayKeyFields is empty and keyOf gives a key without
    // fields.
    if (!fieldMappingsCopy.Active())
        return;
    for (fieldMappingsCopy.First(); !fieldMappingsCopy.Eof(); fieldMappingsCopy.Next()) {
        KeyStep step;
        // A non-locate mapping still gets a step, with empty names, so the steps stay one per
        // field mapping in order.
        step.locate = isLocateField(fieldMappingsCopy);
        if (step.locate) {
            step.kovraName = fieldMappingsCopy.FieldByName(QStringLiteral("srcFieldName")).AsString().trimmed();
            step.gatewayName = fieldMappingsCopy.FieldByName(QStringLiteral("targetFieldName")).AsString().trimmed();
        }
        m_keySteps.append(step);
    }
}

QStringList MappingPlan::gatewayKeyFields() const
{
    QStringList fields;
    for (const KeyStep &step : m_keySteps) {
        if (step.locate)
            fields << step.gatewayName;
    }
    return fields;
}

KeyResult MappingPlan::locateKey(PassHost &host, ClientDataSet &rows, bool kovraSide, LocateKey &key) const
{
    for (const KeyStep &step : m_keySteps) {
        if (step.locate) {
            // The key names the opposite side's field. When walking Kovra rows it lists gateway
            // names, so it can be located among the gateway rows.
            key.fields << (kovraSide ? step.gatewayName : step.kovraName);
            const Field field = rows.FieldByName(kovraSide ? step.kovraName : step.gatewayName);
            appendKeyValue(field, key);
        }
        // The stop request is checked after every step, locate or not. With no steps at all the
        // result is Ready without any check.
        if (host.FStopProcess)
            return KeyResult::Stopped;
    }
    return KeyResult::Ready;
}

LocateKey MappingPlan::keyOf(ClientDataSet &rows, bool kovraSide) const
{
    LocateKey key;
    for (const KeyStep &step : m_keySteps) {
        if (!step.locate)
            continue;
        key.fields << (kovraSide ? step.gatewayName : step.kovraName);
        appendKeyValue(rows.FieldByName(kovraSide ? step.kovraName : step.gatewayName), key);
    }
    return key;
}

const MappingPlan &MappingPlans::of(ClientDataSet &tables, ValueFlow flow, bool useTracks)
{
    // The text depends on the current record's position in `tables`. The same table mapping under
    // another flow or track setting therefore gets a plan of its own.
    const QString use = QStringLiteral("%1:%2:%3").arg(tables.RecNo()).arg(int(flow)).arg(useTracks);
    // operator[] inserts a null pointer at first use, and the test below fills it.
    std::shared_ptr<MappingPlan> &plan = m_plans[use];
    if (!plan) {
        ClientDataSet fieldMappings;
        ClientDataSet fieldMappingsCopy;
        LoadFieldMappings(tables, fieldMappings, fieldMappingsCopy);
        // If the plan cannot be made, this raises before the assignment. The slot stays null, so
        // the next call tries again.
        plan = std::make_shared<MappingPlan>(fieldMappings, fieldMappingsCopy, flow, useTracks);
    }
    return *plan;
}

} // namespace kgw
