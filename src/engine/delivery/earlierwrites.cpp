#include "earlierwrites.h"

#include "connectors/bridge.h"
#include "dataset/valueconversion.h"

#include <QHash>

namespace kgw {

namespace {

thread_local EventScope *t_event = nullptr;

// A written field compares as Locate compares (a decimal "12.50" is "12.5").
QVariant comparable(const Field &field)
{
    return values::keyValue(field.Def(), field.AsVariant());
}

} // namespace

EventScope::EventScope(EventStateStore &state, TableKinds &tables, Direction direction, qint64 trackId,
                       const QString &labOrderNumber)
    : state(state), tables(tables), direction(direction), trackId(trackId), labOrderNumber(labOrderNumber),
      m_previous(t_event)
{
    t_event = this;
}

EventScope::~EventScope()
{
    t_event = m_previous;
}

QString rowImage(ClientDataSet &rows)
{
    QString image;
    for (int f = 0; f < rows.FieldCount(); ++f)
        values::appendKey(image, comparable(rows.Fields(f)));
    return image;
}

void KeepRowsBeforeFirstWrite(const QString &sql, const WriteTarget &target)
{
    if (!t_event || target.database != Database::Gateway || !target.mappedRows)
        return;
    EventScope &event = *t_event;
    if (event.tables.rollsBack(target.database, target.table))
        return;
    if (event.state.rowsBeforeFirstWrite(event.direction, event.trackId, target.table))
        return; // an earlier attempt kept them: the table as it was before any attempt counts
    ClientDataSet before;
    before.SetData(GatewayGetDataSetOrRaise(sql));
    QStringList images;
    for (before.First(); !before.Eof(); before.Next())
        images << rowImage(before);
    event.state.rememberRowsBeforeFirstWrite(event.direction, event.trackId, event.labOrderNumber, target.table,
                                             images);
}

EarlierWrites::EarlierWrites(const QString &table, ClientDataSet &rows)
{
    // Only a table that cannot roll back can hold an earlier attempt's rows (and what a table is, a pass asks once).
    if (!t_event || !rows.Active() || t_event->tables.rollsBack(Database::Gateway, table))
        return;
    const std::optional<QStringList> before =
        t_event->state.rowsBeforeFirstWrite(t_event->direction, t_event->trackId, table);
    if (!before)
        return;
    QHash<QString, int> unchanged; // rows that were there before, by image, with their count
    for (const QString &image : *before)
        ++unchanged[image];
    for (rows.First(); !rows.Eof(); rows.Next()) {
        int &count = unchanged[rowImage(rows)];
        if (count > 0) {
            --count;
            continue;
        }
        QVariantList values;
        for (int f = 0; f < rows.FieldCount(); ++f)
            values << comparable(rows.Fields(f));
        m_rows.append(values);
    }
}

bool EarlierWrites::take(ClientDataSet &rows, const QList<int> &fields)
{
    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        bool same = true;
        for (const int f : fields) {
            const Field field = rows.Fields(f);
            // A field the new row leaves empty gets the table's default there: it tells nothing.
            if (!field.IsNull() && !values::sameValue(comparable(field), m_rows[r].value(f)))
                same = false;
        }
        if (same) {
            m_rows.removeAt(r);
            return true;
        }
    }
    return false;
}

} // namespace kgw
