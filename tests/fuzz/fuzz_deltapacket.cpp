// The change packet decoder the connector libraries apply to a table. A change packet written again must decode
// the same, and the changes it decodes to, made on a dataset, must give a change packet that decodes to them again.

#include "fuzzing.h"
#include "packetdiff.h"
#include "samplepackets.h"

#include "config/codepage874.h"
#include "dataset/clientdataset.h"
#include "dataset/datapacket.h"
#include "dataset/deltapacket.h"

using namespace kgw;
using namespace kgwfuzz;

namespace {

const char *kindName(DeltaChange::Kind kind)
{
    return kind == DeltaChange::Insert ? "insert" : kind == DeltaChange::Modify ? "modify" : "delete";
}

QString valuesDifference(const QString &where, const QVariantList &a, const QVariantList &b)
{
    if (a.size() != b.size())
        return QStringLiteral("%1: %2 / %3 values").arg(where).arg(a.size()).arg(b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameValue(a[i], b[i]))
            return QStringLiteral("%1[%2]: %3 / %4").arg(where).arg(i).arg(describeValue(a[i]), describeValue(b[i]));
    }
    return QString();
}

QString deltaDifference(const DeltaPacket &a, const DeltaPacket &b)
{
    if (a.changes.size() != b.changes.size())
        return QStringLiteral("%1 / %2 changes").arg(a.changes.size()).arg(b.changes.size());
    for (qsizetype i = 0; i < a.changes.size(); ++i) {
        const DeltaChange &x = a.changes[i], &y = b.changes[i];
        const QString at = QStringLiteral("changes[%1]").arg(i);
        if (x.kind != y.kind)
            return QStringLiteral("%1: %2 / %3")
                .arg(at, QLatin1String(kindName(x.kind)), QLatin1String(kindName(y.kind)));
        QString difference = valuesDifference(at + QStringLiteral(".original"), x.original, y.original);
        if (difference.isEmpty())
            difference = valuesDifference(at + QStringLiteral(".current"), x.current, y.current);
        if (difference.isEmpty() && x.changed != y.changed)
            difference = at + QStringLiteral(": the changed fields differ");
        if (!difference.isEmpty())
            return difference;
    }
    return QString();
}

void setRow(ClientDataSet &data, const QVariantList &values, const QList<bool> &only = {})
{
    for (int f = 0; f < data.FieldCount(); ++f) {
        if (!only.isEmpty() && !only[f])
            continue;
        if (values[f].isNull())
            data.Fields(f).Clear();
        else
            data.Fields(f).SetAsVariant(values[f]);
    }
}

// The changes made on a dataset that holds the modified and deleted rows as stored rows. Returns an empty packet
// when the dataset does not take the fields or values (a packet may hold what a dataset refuses to be given), or
// when a field is of a kind that a field definition alone does not describe (unknown types are sized by their type
// word, composites by their children).
QByteArray remadeChangePacket(const DeltaPacket &delta)
{
    for (const FieldDef &field : delta.fields) {
        if (field.type == FieldType::Unknown || field.type == FieldType::ADT)
            return QByteArray();
    }
    ClientDataSet data;
    try {
        data.FieldDefs() = delta.fields;
        data.CreateDataSet();
        for (const DeltaChange &change : delta.changes) {
            if (change.kind == DeltaChange::Insert)
                continue;
            data.Append();
            setRow(data, change.original);
            data.Post();
        }
        data.MergeChangeLog();
    } catch (const std::runtime_error &) {
        return QByteArray();
    }
    // Stored rows keep their order; a deleted one moves those after it up by one.
    std::vector<bool> gone;
    int stored = 0;
    for (const DeltaChange &change : delta.changes) {
        if (change.kind == DeltaChange::Insert) {
            data.Append();
            setRow(data, change.current);
            data.Post();
            continue;
        }
        int position = 1;
        for (int i = 0; i < stored; ++i)
            position += gone[size_t(i)] ? 0 : 1;
        data.SetRecNo(position);
        if (change.kind == DeltaChange::Delete) {
            data.Delete();
            gone.push_back(true);
        } else {
            data.Edit();
            setRow(data, change.current, change.changed);
            data.Post();
            gone.push_back(false);
        }
        ++stored;
    }
    return data.Delta();
}

// What a dataset's change packet says of the same changes: it leaves out edits that changed nothing, and counts a
// null set to null as no change.
DeltaPacket effectOf(DeltaPacket delta)
{
    QList<DeltaChange> kept;
    for (DeltaChange change : delta.changes) {
        if (change.kind == DeltaChange::Modify) {
            bool any = false;
            for (qsizetype i = 0; i < change.changed.size(); ++i) {
                if (change.original[i].isNull() && change.current[i].isNull())
                    change.changed[i] = false;
                any = any || change.changed[i];
            }
            if (!any)
                continue;
        }
        kept.append(change);
    }
    delta.changes = kept;
    return delta;
}

// The changes as a binary change packet holds them: single-byte texts in the Thai code page (see
// withSingleByteTexts).
DeltaPacket withSingleByteTexts(DeltaPacket delta)
{
    for (DeltaChange &change : delta.changes) {
        for (QVariantList *values : {&change.original, &change.current}) {
            for (qsizetype i = 0; i < values->size() && i < delta.fields.size(); ++i) {
                const FieldType type = delta.fields[i].type;
                QVariant &value = (*values)[i];
                if ((type == FieldType::String || type == FieldType::Memo) && value.typeId() == QMetaType::QString)
                    value = fromCp874(toCp874(value.toString()));
            }
        }
    }
    return delta;
}

void changePacket(const QByteArray &input)
{
    DeltaPacket read;
    if (!readsOrRefuses([&] { read = readDeltaPacket(input); }, {"Invalid data packet", "Field '"},
                        "decoding the change packet")) {
        return;
    }
    const DeltaPacket delta = withSingleByteTexts(read);
    QByteArray rewritten;
    if (writesOrDeclines([&] { rewritten = writeBinaryPacket(readPacket(input)); })) {
        DeltaPacket again;
        try {
            again = readDeltaPacket(rewritten);
        } catch (const std::exception &e) {
            fault(QStringLiteral("the rewritten change packet does not decode: %1").arg(QString::fromUtf8(e.what())));
        }
        const QString difference = deltaDifference(delta, again);
        if (!difference.isEmpty())
            fault(QStringLiteral("written and decoded again, the changes differ: ") + difference);
    }

    QByteArray remade;
    try {
        remade = remadeChangePacket(read);
    } catch (const std::runtime_error &) {
        return; // a value the dataset does not take
    }
    if (remade.isEmpty())
        return;
    DeltaPacket again;
    try {
        again = readDeltaPacket(remade);
    } catch (const std::exception &e) {
        fault(QStringLiteral("a dataset's change packet does not decode: %1").arg(QString::fromUtf8(e.what())));
    }
    const QString difference = deltaDifference(effectOf(delta), again);
    if (!difference.isEmpty())
        fault(QStringLiteral("made on a dataset, the changes came back different: ") + difference);
}

QList<QByteArray> changeSeeds()
{
    return sampleChangePackets();
}

} // namespace

KGW_FUZZ_TARGET(deltapacket, changePacket, changeSeeds)
