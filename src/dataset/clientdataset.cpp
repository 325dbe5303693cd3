/*
 * Keeps an in-memory table with a cursor, an edit buffer and a change log, and loads it from and
 * saves it to data packets. Rows are kept as versions. Posting an edit appends a new record marked
 * modified and marks the old one original, a delete only marks the row deleted, and each change
 * appends a triple to the log. `order` lists the visible records in stored order. view() returns
 * either `order` or a lazily sorted copy for the active index, and positionOf maps a record back
 * to its view position through a cached table. Locate builds hash buckets of key images per field
 * list on first use, and Post and Delete keep them current. Field objects read through value(),
 * which shows the edit buffer while editing, and write through store(), which demands Edit or
 * Insert state.
 */
#include "clientdataset.h"

#include "config/error.h"
#include "datapacket.h"
#include "datasetstore.h"
#include "valueconversion.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <deque>
#include <unordered_map>

namespace kgw {

namespace {

// Lets QString key a std::unordered_map by handing the work to qHash.
struct QStringHash {
    size_t operator()(const QString &s) const noexcept { return qHash(s); }
};

// Record numbers of the visible rows per key image, for one list of key fields.
struct LocateIndex {
    // Field numbers whose values are joined, in the order Locate was given them, into each
    // bucket's key image.
    std::vector<int> fields;
    // Record numbers are listed in the order they were added, not in view order, so Locate works
    // out the lowest view position itself.
    std::unordered_map<QString, std::vector<int>, QStringHash> buckets;
};

// A named ordering on one field; `descending` flips the comparison view() sorts with.
struct IndexDef {
    QString name;
    int field = -1;
    bool descending = false;
};

} // namespace

// All state of one data set. `q` points back at the owning object so events get the public object,
// and SwapData repoints it after exchanging two of these.
struct ClientDataSet::Private {
    ClientDataSet *q = nullptr;
    // What FieldDefs hands out for editing; CreateDataSet builds columns from it, and setColumns
    // then rewrites it from the columns.
    QList<FieldDef> defs;
    std::vector<PacketColumn> columns;
    QHash<QString, int> fieldByName; // lower-case name -> index
    // Names as they are written -> the index the lower-case lookup gives: callers mostly name a field as it is
    // written, and lower-casing every name asked for was a good part of a record's cost.
    QHash<QString, int> fieldByExactName;
    // The names asked for last, as they were written: a record's work asks for the same few fields again and again,
    // and comparing a name with these costs less than hashing it.
    struct RecentName {
        QString name;
        int index = -1;
    };
    // A round-robin cache of eight lookups, with `nextRecent` the slot overwritten next; it is
    // emptied whenever the name tables change, because its indexes belong to the old field list.
    std::array<RecentName, 8> recentNames;
    size_t nextRecent = 0;

    bool active = false;
    DataSetState state = DataSetState::Inactive;
    // Every version of every row, deleted and replaced ones included; a record's number is its
    // place here. Only MergeChangeLog and CancelUpdates remove records and renumber the rest.
    std::vector<Record> records;
    // Flat triples of (record + 1, original record + 1 or 0, change kind); ChangeCount is its size
    // divided by three.
    std::vector<quint32> log;
    std::vector<int> order; // visible records in stored order
    int lcid = 0;
    QList<quint16> primaryKey, defaultOrder;
    qint64 autoIncValue = -1;
    QList<PacketParam> packetParams;
    // The bytes last given to SetData; GetData returns them while the data set is closed.
    QByteArray lastLoaded;

    // cursor
    int cur = -1; // position in view()
    // eof and bof are set per move rather than derived from `cur`, so Next at the last row can
    // report eof while the cursor stays on that row.
    bool eof = true, bof = true;

    // edit buffer
    std::vector<QVariant> buffer;
    int insertAt = -1; // position in `order` for a new row; -1 appends

    // index order
    QList<IndexDef> indexes;
    // -1 means view() is `order` itself, so a view position is also a position in `order`; Insert,
    // Post and Delete rely on that.
    int activeIndex = -1;
    // The cache view() builds from `order` for the active index, rebuilt only while `sortedDirty`
    // is set.
    std::vector<int> sorted;
    bool sortedDirty = true;

    // Locate
    std::unordered_map<QString, LocateIndex, QStringHash> locateIndexes;
    // The field list of the last Locate as given and as field numbers: a walk locates by the same fields each time.
    QString locateNames;
    std::vector<int> locateFields;
    // The field numbers, each followed by ';', so fields 2 and 0 give "2;0;"; two spellings of the
    // same field list share one entry in locateIndexes.
    QString locateIndexKey;
    std::vector<int> viewPos; // record -> position in view(), -1 when hidden
    bool viewPosDirty = true;

    // Guards every operation that needs rows.
    void checkActive() const
    {
        if (!active)
            throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }

    // The stable sort keeps stored order among equal keys in both directions: records 0, 1, 2
    // holding 3, 1, 3 sort ascending to 1, 0, 2 and descending to 0, 2, 1.
    const std::vector<int> &view()
    {
        if (activeIndex < 0)
            return order;
        if (sortedDirty) {
            sorted = order;
            const IndexDef &ix = indexes[activeIndex];
            std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
                const int c = values::compare(records[size_t(a)].values[size_t(ix.field)],
                                              records[size_t(b)].values[size_t(ix.field)]);
                return ix.descending ? c > 0 : c < 0;
            });
            sortedDirty = false;
        }
        return sorted;
    }

    int count() { return int(view().size()); }

    // Anything that changes `order` or the sort has to call this, since both caches are derived
    // from `order`.
    void viewChanged()
    {
        sortedDirty = true;
        viewPosDirty = true;
    }

    // The table is sized to all records, with hidden ones left at -1; a record number beyond the
    // table, such as one appended after it was built, also reads as -1.
    int positionOf(int record)
    {
        if (viewPosDirty) {
            viewPos.assign(records.size(), -1);
            const auto &v = view();
            for (size_t i = 0; i < v.size(); ++i)
                viewPos[size_t(v[i])] = int(i);
            viewPosDirty = false;
        }
        return record >= 0 && size_t(record) < viewPos.size() ? viewPos[size_t(record)] : -1;
    }

    // -1 when the cursor is off the view, as with cur = -1 on an empty data set.
    int currentRecord()
    {
        const auto &v = view();
        return cur >= 0 && size_t(cur) < v.size() ? v[size_t(cur)] : -1;
    }

    // While editing or inserting, Field readers see the unposted buffer. Otherwise they see the
    // current record, or a static null when there is none, so the returned reference never
    // dangles.
    const QVariant &value(int field)
    {
        static const QVariant null;
        if (state == DataSetState::Edit || state == DataSetState::Insert)
            return buffer[size_t(field)];
        const int r = currentRecord();
        return r < 0 ? null : records[size_t(r)].values[size_t(field)];
    }

    void changed()
    {
        if (q->OnDataChanged)
            q->OnDataChanged(*q);
    }

    // AfterScroll runs first, then OnDataChanged.
    void scrolled()
    {
        if (q->AfterScroll)
            q->AfterScroll(*q);
        changed();
    }

    // Columns and index definitions stay. State becomes Browse only when `active` is already set,
    // so callers set `active` before calling this.
    void resetData()
    {
        records.clear();
        log.clear();
        order.clear();
        locateIndexes.clear();
        viewChanged();
        cur = -1;
        eof = bof = true;
        buffer.clear();
        state = active ? DataSetState::Browse : DataSetState::Inactive;
    }

    // The cached Locate field list and the index definitions are dropped, since their field
    // numbers refer to the previous columns.
    void setColumns(std::vector<PacketColumn> cols)
    {
        columns = std::move(cols);
        defs.clear();
        QStringList names;
        for (const PacketColumn &column : columns) {
            defs.append(column.def);
            names.append(column.def.name);
        }
        setNameIndexes(names);
        locateNames.clear();
        indexes.clear();
        activeIndex = -1;
    }

    // The name lookups of a list of field names. The data sets of one select come again and again with the same
    // fields: each thread keeps the lookups of the last few lists, shared between the data sets that use them.
    void setNameIndexes(const QStringList &names)
    {
        struct Known {
            QStringList names;
            QHash<QString, int> byName;
            QHash<QString, int> byExactName;
        };
        // Most recent list at the front, at most 16 kept, the oldest dropped. Lists match only
        // when equal name by name, case included.
        thread_local std::deque<Known> known;
        for (const Known &kind : known) {
            if (kind.names == names) {
                recentNames = {};
                fieldByName = kind.byName;
                fieldByExactName = kind.byExactName;
                return;
            }
        }
        recentNames = {};
        fieldByName.clear();
        fieldByExactName.clear();
        // For names equal apart from case the first wins, and the exact spelling maps to that
        // winner: ["Id","ID"] gives lower-case {"id":0} and exact {"Id":0,"ID":0}.
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString key = names[i].toLower();
            if (!fieldByName.contains(key))
                fieldByName.insert(key, int(i));
            if (!fieldByExactName.contains(names[i]))
                fieldByExactName.insert(names[i], fieldByName.value(key));
        }
        known.push_front({names, fieldByName, fieldByExactName});
        if (known.size() > 16)
            known.pop_back();
    }

    // Moving the cursor or changing order commits a pending edit; anything Post throws reaches the
    // caller before the move happens.
    void checkBrowseMode()
    {
        if (state == DataSetState::Edit || state == DataSetState::Insert)
            q->Post();
    }

    // --- Locate index upkeep: buckets hold record numbers, so only row content changes touch them.
    QString keyOf(const std::vector<QVariant> &vals, const std::vector<int> &fields) const
    {
        QString key;
        for (int f : fields)
            values::appendKey(key, values::keyValue(columns[size_t(f)].def, vals[size_t(f)]));
        return key;
    }

    // Adds the record to every index built so far; the record must already hold its final values.
    void indexAdd(int record)
    {
        for (auto &[name, ix] : locateIndexes)
            ix.buckets[keyOf(records[size_t(record)].values, ix.fields)].push_back(record);
    }

    // Must run while the record still holds the values it was indexed under, or the computed key
    // misses its bucket. A missing bucket is skipped, and a bucket left empty is erased.
    void indexRemove(int record)
    {
        for (auto &[name, ix] : locateIndexes) {
            const auto it = ix.buckets.find(keyOf(records[size_t(record)].values, ix.fields));
            if (it == ix.buckets.end())
                continue;
            auto &list = it->second;
            list.erase(std::remove(list.begin(), list.end(), record), list.end());
            if (list.empty())
                ix.buckets.erase(it);
        }
    }

    void logChange(quint32 record, quint32 original, quint32 kind)
    {
        log.push_back(record);
        log.push_back(original);
        log.push_back(kind);
    }

    int fieldIndex(const QString &name); // -1 when there is no such field
    void openFromPacket(DataPacket &&packet);
    DataPacket toPacket(bool withRows = true);
};

// ------------------------------------------------------------------ loading and saving

void ClientDataSet::Private::openFromPacket(DataPacket &&packet)
{
    // setColumns comes before resetData, and `active` is set first so resetData leaves the state
    // at Browse; the packet's log replaces the one resetData just cleared.
    setColumns(std::move(packet.columns));
    lcid = packet.lcid;
    primaryKey = packet.primaryKey;
    defaultOrder = packet.defaultOrder;
    autoIncValue = packet.autoIncValue;
    packetParams = packet.params;
    active = true;
    resetData();
    log = std::move(packet.changeLog);

    const size_t n = columns.size();
    records.resize(packet.rows.size());
    for (size_t r = 0; r < packet.rows.size(); ++r) {
        PacketRow &row = packet.rows[r];
        Record &rec = records[r];
        rec.status = row.status;
        // The codecs hand out values already in the form each field holds.
        rec.values.assign(std::make_move_iterator(row.values.begin()), std::make_move_iterator(row.values.end()));
        // Pads a short row with nulls and drops values beyond the column count.
        rec.values.resize(n);
        // Any blank marker nulls the value first; the inherit passes below may then fill it from a
        // previous version.
        for (size_t k = 0; k < n; ++k) {
            if (qsizetype(k) < row.blanks.size() && row.blanks[qsizetype(k)] != BlankNone)
                rec.values[k] = QVariant();
        }
    }
    // A value marked not-changed stands for the previous version's value where a previous version exists: blobs and
    // nested tables of a change log, every field of a delta's modified row. Anywhere else it reads as null.
    auto inherit = [&](size_t record, size_t previous, bool blobsOnly) {
        const PacketRow &row = packet.rows[record];
        for (size_t k = 0; k < n && qsizetype(k) < row.blanks.size(); ++k) {
            if (row.blanks[qsizetype(k)] != BlankNotChanged)
                continue;
            const FieldType t = columns[k].def.type;
            const bool blob =
                t == FieldType::Blob || t == FieldType::Memo || t == FieldType::WideMemo || t == FieldType::DataSet;
            if (!blobsOnly || blob)
                records[record].values[k] = records[previous].values[k];
        }
    };
    // The log's numbers are 1-based, hence the minus one. Entries with no original (0) are
    // skipped, and only blob-like fields are copied.
    for (size_t i = 0; i + 2 < log.size(); i += 3) {
        if (log[i + 2] == ChangeModify && log[i + 1] >= 1)
            inherit(log[i] - 1, log[i + 1] - 1, true);
    }
    // In a delta a modified row directly follows its original, so it takes every not-changed field
    // from the row before it.
    if (packet.isDelta) {
        for (size_t r = 1; r < records.size(); ++r) {
            if ((records[r].status & RowModified) && (records[r - 1].status & RowOriginal))
                inherit(r, r - 1, false);
        }
    }
    // Visible rows; a newer version takes the place of the record it replaced.
    const std::vector<int> root = chainRoots(records.size(), log);
    for (size_t r = 0; r < records.size(); ++r) {
        if (rowVisible(records[r].status))
            order.push_back(int(r));
    }
    // Sorting by the value chainRoots gives each record puts a replacement where its chain began;
    // rows with equal values keep stored order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return root[size_t(a)] < root[size_t(b)]; });
    viewChanged();
    if (!order.empty()) {
        cur = 0;
        eof = bof = false;
    }
}

// Without rows the packet carries only the layout and metadata, which GetFieldsData uses. With no
// log it carries just the visible rows in stored order with status 0. Otherwise it carries every
// record version with its status plus the log, so the reader can rebuild the same versions.
DataPacket ClientDataSet::Private::toPacket(bool withRows)
{
    DataPacket packet;
    packet.columns = columns;
    packet.lcid = lcid;
    packet.primaryKey = primaryKey;
    packet.defaultOrder = defaultOrder;
    packet.autoIncValue = autoIncValue;
    packet.params = packetParams;
    auto rowOf = [](quint8 status, const std::vector<QVariant> &vals) {
        PacketRow row;
        row.status = status;
        row.values = QList<QVariant>(vals.begin(), vals.end());
        return row;
    };
    if (!withRows)
        return packet;
    if (log.empty()) {
        packet.rows.reserve(order.size());
        for (int r : order)
            packet.rows.push_back(rowOf(0, records[size_t(r)].values));
    } else {
        packet.rows.reserve(records.size());
        for (const Record &rec : records)
            packet.rows.push_back(rowOf(rec.status, rec.values));
        packet.changeLog = log;
    }
    return packet;
}

// ------------------------------------------------------------------ ClientDataSet

ClientDataSet::ClientDataSet() : d(std::make_unique<Private>())
{
    // Events reach this object through `q`, which SwapData later repoints.
    d->q = this;
}

ClientDataSet::~ClientDataSet() = default;

// Edits to this list take effect only at CreateDataSet; until then FieldCount still counts the
// previous columns.
QList<FieldDef> &ClientDataSet::FieldDefs()
{
    return d->defs;
}

// Names are checked case-insensitively, so "Id" and "ID" clash. Packet metadata and `lastLoaded`
// are reset, any index definitions are dropped, and the data set opens empty in Browse state.
void ClientDataSet::CreateDataSet()
{
    if (d->defs.isEmpty())
        throw Error(QStringLiteral("Cannot create a dataset without field definitions"));
    std::vector<PacketColumn> columns;
    QHash<QString, bool> seen;
    for (const FieldDef &def : d->defs) {
        if (def.name.isEmpty())
            throw Error(QStringLiteral("A field definition has no name"));
        if (seen.contains(def.name.toLower()))
            throw Error(QStringLiteral("Duplicate field name '%1'").arg(def.name));
        seen.insert(def.name.toLower(), true);
        columns.push_back(columnFromDef(def));
    }
    d->setColumns(std::move(columns));
    d->lcid = 0;
    d->primaryKey.clear();
    d->defaultOrder.clear();
    d->autoIncValue = -1;
    d->packetParams.clear();
    d->lastLoaded.clear();
    d->active = true;
    d->resetData();
    d->changed();
}

// Counts the built columns, not FieldDefs.
int ClientDataSet::FieldCount() const
{
    return int(d->columns.size());
}

// A Field holds only the data set and the index, so it always reads the current row or the edit
// buffer.
Field ClientDataSet::Fields(int index)
{
    if (index < 0 || index >= FieldCount())
        throw Error(QStringLiteral("Field index out of range"));
    return Field(this, index);
}

// A cached name matches on length first, then on shared string data, then on content. Only hits
// are cached, so an unknown name goes through both hashes each time.
int ClientDataSet::Private::fieldIndex(const QString &name)
{
    for (const RecentName &recent : recentNames) {
        if (recent.index >= 0 && recent.name.size() == name.size() &&
            (recent.name.constData() == name.constData() || recent.name == name))
            return recent.index;
    }
    int index = -1;
    if (const auto it = fieldByExactName.constFind(name); it != fieldByExactName.constEnd())
        index = *it;
    else
        index = fieldByName.value(name.toLower(), -1);
    if (index >= 0) {
        recentNames[nextRecent] = {name, index};
        nextRecent = (nextRecent + 1) % recentNames.size();
    }
    return index;
}

Field ClientDataSet::FieldByName(const QString &name)
{
    const int index = d->fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, index);
}

// Returns null where FieldByName would throw.
std::unique_ptr<Field> ClientDataSet::FindField(const QString &name)
{
    const int index = d->fieldIndex(name);
    if (index < 0)
        return nullptr;
    return std::make_unique<Field>(this, index);
}

bool ClientDataSet::Active() const
{
    return d->active;
}

// Rows go but columns stay, and state becomes Inactive. `lastLoaded` is kept, so GetData still
// returns the last loaded packet.
void ClientDataSet::Close()
{
    if (!d->active)
        return;
    d->active = false;
    d->resetData();
    d->changed();
}

DataSetState ClientDataSet::State() const
{
    return d->state;
}

// ------------------------------------------------------------------ cursor

void ClientDataSet::First()
{
    // A pending edit is posted before the move. AfterScroll fires even on an empty set, where cur
    // becomes -1 and eof is set.
    d->checkActive();
    d->checkBrowseMode();
    const int n = d->count();
    d->cur = n > 0 ? 0 : -1;
    d->bof = true;
    d->eof = n == 0;
    d->scrolled();
}

void ClientDataSet::Last()
{
    d->checkActive();
    d->checkBrowseMode();
    const int n = d->count();
    // cur becomes -1 on an empty set. eof is set true whether or not rows exist; bof only when
    // empty.
    d->cur = n - 1;
    d->eof = true;
    d->bof = n == 0;
    d->scrolled();
}

void ClientDataSet::Next()
{
    d->checkActive();
    d->checkBrowseMode();
    // With 3 rows and cur 2, 3 < 3 fails: eof is set, the cursor stays and no scroll event fires.
    if (d->cur + 1 < d->count()) {
        ++d->cur;
        d->eof = false;
        d->bof = false;
        d->scrolled();
    } else {
        d->eof = true;
    }
}

void ClientDataSet::Prior()
{
    d->checkActive();
    d->checkBrowseMode();
    // On the first row only bof is set and no scroll event fires.
    if (d->cur > 0) {
        --d->cur;
        d->bof = false;
        d->eof = false;
        d->scrolled();
    } else {
        d->bof = true;
    }
}

bool ClientDataSet::Eof() const
{
    // A closed data set reads as being at both ends.
    return !d->active || d->eof;
}

bool ClientDataSet::Bof() const
{
    return !d->active || d->bof;
}

// 1-based. While inserting it reports the current position, at least 1; otherwise 0 when there is
// no current row.
int ClientDataSet::RecNo() const
{
    if (!d->active)
        return 0;
    if (d->state == DataSetState::Insert)
        return d->cur + 1 > 0 ? d->cur + 1 : 1;
    return d->currentRecord() < 0 ? 0 : d->cur + 1;
}

void ClientDataSet::SetRecNo(int recNo)
{
    d->checkActive();
    d->checkBrowseMode();
    // Accepts 1 to RecordCount; anything else throws without moving the cursor.
    if (recNo < 1 || recNo > d->count())
        throw Error(QStringLiteral("Record number %1 is out of range").arg(recNo));
    d->cur = recNo - 1;
    d->eof = d->bof = false;
    d->scrolled();
}

int ClientDataSet::RecordCount() const
{
    d->checkActive();
    return d->count();
}

// ------------------------------------------------------------------ changes

void ClientDataSet::Edit()
{
    d->checkActive();
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert)
        return;
    // With no current row (empty set or cursor off the view), Edit starts an append instead.
    const int record = d->currentRecord();
    if (record < 0) {
        Append();
        return;
    }
    // Edits happen on a copy; the record itself changes only as a new version in Post.
    d->buffer = d->records[size_t(record)].values;
    d->state = DataSetState::Edit;
    d->changed();
}

void ClientDataSet::Append()
{
    d->checkActive();
    d->checkBrowseMode();
    // An all-null buffer sized to the columns; insertAt -1 makes Post append.
    d->buffer.assign(d->columns.size(), QVariant());
    d->insertAt = -1;
    d->state = DataSetState::Insert;
    d->eof = true;
    // The state is already Insert here, so the handler can fill default values through Field
    // setters, which require it.
    if (AfterInsert)
        AfterInsert(*this);
    d->changed();
}

void ClientDataSet::Insert()
{
    d->checkActive();
    d->checkBrowseMode();
    d->buffer.assign(d->columns.size(), QVariant());
    d->insertAt = -1;
    const int record = d->currentRecord();
    // Inserts before the current row only with no active index, where the view position equals the
    // position in `order`; otherwise the new row is appended and sorted into place.
    if (record >= 0 && d->activeIndex < 0)
        d->insertAt = d->cur;
    d->state = DataSetState::Insert;
    if (AfterInsert)
        AfterInsert(*this);
    d->changed();
}

void ClientDataSet::Post()
{
    d->checkActive();
    if (d->state != DataSetState::Edit && d->state != DataSetState::Insert)
        return;
    // If the handler throws, nothing is posted and the data set stays in Edit or Insert.
    if (BeforePost)
        BeforePost(*this);
    int posted = -1;
    if (d->state == DataSetState::Insert) {
        posted = int(d->records.size());
        d->records.push_back(Record{RowInserted, std::move(d->buffer)});
        // The log's numbers are 1-based, and an insert has no original, hence 0.
        d->logChange(quint32(posted + 1), 0, ChangeInsert);
        // Inserting inside `order` shifts later positions, so both caches are reset. An append
        // with no active index only adds the last position: after the push, size 4 gives the new
        // row position 3, so the cached table is patched instead.
        if (d->insertAt >= 0 && size_t(d->insertAt) < d->order.size()) {
            d->order.insert(d->order.begin() + d->insertAt, posted);
            d->viewChanged();
        } else {
            d->order.push_back(posted);
            d->sortedDirty = true;
            if (d->activeIndex >= 0) {
                d->viewPosDirty = true;
            } else if (!d->viewPosDirty) {
                d->viewPos.resize(d->records.size(), -1);
                d->viewPos[size_t(posted)] = int(d->order.size()) - 1;
            }
        }
        // Comes after the push, because keyOf reads the values from `records`.
        d->indexAdd(posted);
    } else {
        const int old = d->currentRecord();
        Record &before = d->records[size_t(old)];
        bool differs = false;
        // An edit that changes no value makes no new version and no log entry.
        for (size_t k = 0; k < d->buffer.size() && !differs; ++k)
            differs = !values::sameValue(before.values[k], d->buffer[k]);
        if (!differs) {
            d->buffer.clear();
            d->state = DataSetState::Browse;
            if (AfterPost)
                AfterPost(*this);
            d->changed();
            return;
        }
        posted = int(d->records.size());
        // A row inserted since loading stays marked inserted after later edits.
        const quint8 status = quint8(RowModified | (before.status & RowInserted));
        // The old version leaves the Locate indexes, since they hold only visible records.
        d->indexRemove(old);
        // The old version is kept, marked original, for the delta.
        d->records[size_t(old)].status |= RowOriginal;
        d->records.push_back(Record{status, std::move(d->buffer)});
        d->logChange(quint32(posted + 1), quint32(old + 1), ChangeModify);
        // The new version takes the old one's place in the stored order.
        const auto it =
            d->activeIndex < 0 ? d->order.begin() + d->cur : std::find(d->order.begin(), d->order.end(), old);
        *it = posted;
        d->sortedDirty = true;
        if (d->activeIndex >= 0) {
            d->viewPosDirty = true;
        } else if (!d->viewPosDirty) {
            d->viewPos.resize(d->records.size(), -1);
            d->viewPos[size_t(old)] = -1;
            d->viewPos[size_t(posted)] = d->cur;
        }
        d->indexAdd(posted);
    }
    d->buffer.clear();
    d->state = DataSetState::Browse;
    // Under an active index the edited row may move; the cursor follows it.
    d->cur = d->positionOf(posted);
    d->eof = d->bof = false;
    if (AfterPost)
        AfterPost(*this);
    d->changed();
}

// Works without an active check. Nothing was added to the records, so discarding the buffer ends
// the edit; the cursor is only clamped to the row count.
void ClientDataSet::Cancel()
{
    if (d->state != DataSetState::Edit && d->state != DataSetState::Insert)
        return;
    d->buffer.clear();
    d->state = DataSetState::Browse;
    const int n = d->count();
    if (d->cur >= n)
        d->cur = n - 1;
    d->eof = n == 0;
    d->bof = n == 0;
    if (AfterCancel)
        AfterCancel(*this);
    d->changed();
}

void ClientDataSet::Delete()
{
    d->checkActive();
    // Deleting an unposted row just discards it; a pending edit is discarded before the row is
    // deleted.
    if (d->state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (d->state == DataSetState::Edit)
        Cancel();
    const int record = d->currentRecord();
    if (record < 0)
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    d->indexRemove(record);
    // The record stays, marked deleted, for the delta; only `order` loses it.
    d->records[size_t(record)].status |= RowDeleted;
    d->logChange(quint32(record + 1), 0, ChangeDelete);
    d->order.erase(d->activeIndex < 0 ? d->order.begin() + d->cur
                                      : std::find(d->order.begin(), d->order.end(), record));
    d->viewChanged();
    const int n = d->count();
    // The cursor keeps its index, so the next row moves under it: with 3 rows and cur 1 the former
    // third row becomes current, while with cur 2 the cursor goes to 1 and eof is set.
    d->eof = d->cur >= n; // deleting the last row leaves the cursor past the end
    if (d->cur >= n)
        d->cur = n - 1;
    d->bof = n == 0;
    if (AfterDelete)
        AfterDelete(*this);
    d->changed();
}

void ClientDataSet::EmptyDataSet()
{
    d->checkActive();
    Cancel();
    // Every row goes through the change log, so the change packet deletes them.
    for (int record : std::vector<int>(d->order)) {
        d->records[size_t(record)].status |= RowDeleted;
        d->logChange(quint32(record + 1), 0, ChangeDelete);
    }
    d->order.clear();
    // With no visible rows left, the indexes would only hold dead entries.
    d->locateIndexes.clear();
    d->viewChanged();
    d->cur = -1;
    d->eof = d->bof = true;
    d->changed();
}

int ClientDataSet::ChangeCount() const
{
    // Each insert, posted edit and delete counts once, so editing one row twice counts two.
    return d->active ? int(d->log.size() / 3) : 0;
}

QByteArray ClientDataSet::Delta() const
{
    d->checkActive();
    return writeBinaryPacket(buildDelta(d->columns, d->records, d->log, d->lcid));
}

// Afterwards only the visible rows remain, with status 0 and renumbered in stored order.
void ClientDataSet::MergeChangeLog()
{
    d->checkActive();
    d->checkBrowseMode();
    if (d->log.empty())
        return;
    // Rows only added, none changed or deleted: every record keeps its place and number (and the locate indexes stay
    // good), so a data set that grows by appends is merged without being copied.
    bool inPlace = d->order.size() == d->records.size();
    for (size_t i = 0; inPlace && i < d->order.size(); ++i)
        inPlace = d->order[i] == int(i);
    if (inPlace) {
        for (Record &record : d->records)
            record.status = 0;
        d->log.clear();
        d->changed();
        return;
    }
    const int current = d->currentRecord();
    std::vector<Record> kept;
    std::vector<int> newNumber(d->records.size(), -1);
    kept.reserve(d->order.size());
    for (int r : d->order) {
        // Hidden records keep -1.
        newNumber[size_t(r)] = int(kept.size());
        kept.push_back(Record{0, std::move(d->records[size_t(r)].values)});
    }
    d->records = std::move(kept);
    for (size_t i = 0; i < d->records.size(); ++i)
        d->order[i] = int(i);
    d->log.clear();
    // The indexes hold only visible records, each of which was kept: their keys stay, only the numbers change. This
    // spares a large data set that is changed and merged packet by packet a rebuild of every key after each packet.
    for (auto &[name, ix] : d->locateIndexes) {
        for (auto &[key, records] : ix.buckets) {
            // Each number becomes the record's new one; any that map to -1 are then removed.
            for (int &r : records)
                r = newNumber[size_t(r)];
            records.erase(std::remove(records.begin(), records.end(), -1), records.end());
        }
    }
    d->viewChanged();
    // The cursor stays on the same row under its new number.
    d->cur = current >= 0 ? d->positionOf(newNumber[size_t(current)]) : -1;
    d->changed();
}

void ClientDataSet::CancelUpdates()
{
    d->checkActive();
    Cancel();
    if (d->log.empty())
        return;
    // Rows that came from the packet go back to their first version; rows added since vanish.
    const std::vector<int> root = chainRoots(d->records.size(), d->log);
    std::vector<bool> created(d->records.size(), false);
    // Marks every record made by an insert or an edit.
    for (size_t i = 0; i + 2 < d->log.size(); i += 3) {
        if (d->log[i + 2] == ChangeInsert || d->log[i + 2] == ChangeModify)
            created[d->log[i] - 1] = true;
    }
    std::vector<Record> kept;
    for (size_t r = 0; r < d->records.size(); ++r) {
        // A record is kept only if no change made it, its chainRoots value is itself and it is not
        // marked inserted. The kept records are renumbered, so the Locate indexes are dropped and
        // the cursor goes to the first row.
        if (!created[r] && root[r] == int(r) && !(d->records[r].status & RowInserted))
            kept.push_back(Record{0, std::move(d->records[r].values)});
    }
    d->records = std::move(kept);
    d->order.resize(d->records.size());
    for (size_t i = 0; i < d->records.size(); ++i)
        d->order[i] = int(i);
    d->log.clear();
    d->locateIndexes.clear();
    d->viewChanged();
    d->cur = d->order.empty() ? -1 : 0;
    d->eof = d->bof = d->order.empty();
    d->scrolled();
}

// ------------------------------------------------------------------ search and order

bool ClientDataSet::KeyToLocate(const QString &keyFields, const QVariant &keyValues, QString &key)
{
    // The parsed field list is cached by the exact string given. An empty string is always parsed
    // again and so throws. Names are split on ';' and trimmed, and FieldByName throws on an
    // unknown one before the cache changes.
    d->checkActive();
    if (keyFields.isEmpty() || keyFields != d->locateNames) {
        const QStringList names = keyFields.split(u';', Qt::SkipEmptyParts);
        if (names.isEmpty())
            throw Error(QStringLiteral("Locate needs at least one field"));
        std::vector<int> fields;
        QString indexKey;
        for (const QString &name : names) {
            fields.push_back(FieldByName(name.trimmed()).Index());
            indexKey += QString::number(fields.back()) + u';';
        }
        d->locateNames = keyFields;
        d->locateFields = std::move(fields);
        d->locateIndexKey = std::move(indexKey);
    }
    const std::vector<int> &fields = d->locateFields;
    QVariantList wanted;
    // One field takes a plain value or a one-element list; several fields take a list with one
    // value each, as "A;B" with [1, "x"].
    if (fields.size() == 1)
        wanted.append(keyValues.typeId() == QMetaType::QVariantList && keyValues.toList().size() == 1
                          ? keyValues.toList().first()
                          : keyValues);
    else
        wanted = keyValues.toList();
    if (qsizetype(fields.size()) != wanted.size())
        throw Error(QStringLiteral("Locate was given %1 values for %2 fields").arg(wanted.size()).arg(fields.size()));

    key.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef &field = d->columns[size_t(fields[i])].def;
        QVariant v;
        try {
            v = values::coerce(field, wanted[qsizetype(i)]);
        } catch (const Error &) {
            return false; // a value the field cannot hold (text longer than its width, say) matches no row
        }
        values::appendKey(key, values::keyValue(field, v));
    }
    return true;
}

bool ClientDataSet::Locate(const QString &keyFields, const QVariant &keyValues)
{
    d->checkActive();
    d->checkBrowseMode();
    QString key;
    if (!KeyToLocate(keyFields, keyValues, key))
        return false;
    const std::vector<int> &fields = d->locateFields;
    const QString &indexKey = d->locateIndexKey;

    // Built once per field list from the visible rows, then kept current by indexAdd and
    // indexRemove.
    auto it = d->locateIndexes.find(indexKey);
    if (it == d->locateIndexes.end()) {
        LocateIndex ix;
        ix.fields = fields;
        ix.buckets.reserve(d->order.size());
        for (int r : d->order)
            ix.buckets[d->keyOf(d->records[size_t(r)].values, fields)].push_back(r);
        it = d->locateIndexes.emplace(indexKey, std::move(ix)).first;
    }
    const auto bucket = it->second.buckets.find(key);
    if (bucket == it->second.buckets.end() || bucket->second.empty())
        return false;
    // A bucket lists records in the order they were added, so the lowest view position is
    // searched; hidden records, at -1, are skipped.
    int best = -1;
    for (int r : bucket->second) {
        const int pos = d->positionOf(r);
        if (pos >= 0 && (best < 0 || pos < best))
            best = pos;
    }
    if (best < 0)
        return false;
    d->cur = best;
    d->eof = d->bof = false;
    d->scrolled();
    return true;
}

void ClientDataSet::AddIndex(const QString &name, const QString &field, bool descending)
{
    // An unknown field throws before any index changes.
    const int f = FieldByName(field).Index();
    for (IndexDef &ix : d->indexes) {
        // Redefining an index under the same name, case aside, marks the view dirty in case it is
        // the active one; a new index does not change the view until selected.
        if (ix.name.compare(name, Qt::CaseInsensitive) == 0) {
            ix = IndexDef{name, f, descending};
            d->viewChanged();
            return;
        }
    }
    d->indexes.append(IndexDef{name, f, descending});
}

// An empty name returns to stored order. The cursor stays on the same record at its new position,
// or goes to the first row when there was none.
void ClientDataSet::SetIndexName(const QString &name)
{
    d->checkBrowseMode();
    int found = -1;
    if (!name.isEmpty()) {
        for (int i = 0; i < d->indexes.size(); ++i) {
            if (d->indexes[i].name.compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        }
        if (found < 0)
            throw Error(QStringLiteral("Index '%1' not found").arg(name));
    }
    const int record = d->active ? d->currentRecord() : -1;
    d->activeIndex = found;
    d->viewChanged();
    if (d->active) {
        d->cur = record >= 0 ? d->positionOf(record) : (d->count() > 0 ? 0 : -1);
        d->scrolled();
    }
}

QString ClientDataSet::IndexName() const
{
    return d->activeIndex < 0 ? QString() : d->indexes[d->activeIndex].name;
}

// ------------------------------------------------------------------ packets

QByteArray ClientDataSet::GetData() const
{
    // While closed, returns the bytes last given to SetData unchanged.
    if (!d->active)
        return d->lastLoaded;
    return writeBinaryPacket(d->toPacket());
}

QByteArray ClientDataSet::GetFieldsData() const
{
    d->checkActive();
    return writeBinaryPacket(d->toPacket(false));
}

void ClientDataSet::SetData(const QByteArray &packet)
{
    // A null array just closes. `lastLoaded` is set only after parsing succeeds, so a packet that
    // fails to parse leaves the data set closed with nothing stored.
    Close();
    d->lastLoaded.clear();
    if (packet.isNull())
        return;
    DataPacket parsed = readPacket(packet);
    d->openFromPacket(std::move(parsed));
    d->lastLoaded = packet;
    d->scrolled();
}

void ClientDataSet::SwapData(ClientDataSet &other)
{
    // Only the state is exchanged; the event handlers stay with each object, and repointing `q`
    // routes each state's events to its new owner.
    std::swap(d, other.d);
    d->q = this;
    other.d->q = &other;
    d->scrolled();
    other.d->scrolled();
}

QString ClientDataSet::XMLData() const
{
    d->checkActive();
    return QString::fromUtf8(writeXmlPacket(d->toPacket()));
}

void ClientDataSet::SaveToStream(QIODevice &device, PacketFormat format) const
{
    d->checkActive();
    // Binary output goes through GetData.
    const QByteArray bytes = format == PacketFormat::Xml ? writeXmlPacket(d->toPacket()) : GetData();
    if (device.write(bytes) != bytes.size())
        throw Error(QStringLiteral("Cannot write the data packet: %1").arg(device.errorString()));
}

void ClientDataSet::LoadFromStream(QIODevice &device)
{
    const QByteArray bytes = device.readAll();
    // Empty input is treated as an invalid packet instead of being opened.
    if (bytes.isEmpty())
        throwInvalidPacket();
    SetData(bytes);
}

void ClientDataSet::SaveToFile(const QString &path, PacketFormat format) const
{
    // QSaveFile replaces the target only on commit, so a write that throws leaves any existing
    // file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    SaveToStream(file, format);
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

void ClientDataSet::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    LoadFromStream(file);
}

// ------------------------------------------------------------------ Field

QString Field::FieldName() const
{
    return Def().name;
}

FieldType Field::DataType() const
{
    return Def().type;
}

// Reads the column by index on every call, so a Field follows SwapData and reloads.
const FieldDef &Field::Def() const
{
    return m_dataSet->d->columns[size_t(m_index)].def;
}

// In Edit or Insert state this reports the buffer, not the stored row.
bool Field::IsNull() const
{
    return m_dataSet->d->value(m_index).isNull();
}

QString Field::AsString() const
{
    return values::toString(Def(), m_dataSet->d->value(m_index));
}

qint64 Field::AsInteger() const
{
    return values::toInteger(Def(), m_dataSet->d->value(m_index));
}

double Field::AsFloat() const
{
    return values::toFloat(Def(), m_dataSet->d->value(m_index));
}

QDateTime Field::AsDateTime() const
{
    return values::toDateTime(Def(), m_dataSet->d->value(m_index));
}

QVariant Field::AsVariant() const
{
    const QVariant &v = m_dataSet->d->value(m_index);
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        // Rebuilds the value from its date and time alone, dropping any time spec it carried.
        return QDateTime(dt.date(), dt.time()); // held as wall clock; callers get local time
    }
    return v;
}

QByteArray Field::AsBytes() const
{
    return values::toBytes(Def(), m_dataSet->d->value(m_index));
}

namespace {

// Every setter writes through here, so assigning outside Edit or Insert throws, and each
// assignment fires OnDataChanged.
template <typename Private> void store(Private &d, int index, QVariant value)
{
    if (d.state != DataSetState::Edit && d.state != DataSetState::Insert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    d.buffer[size_t(index)] = std::move(value);
    d.changed();
}

} // namespace

void Field::SetAsString(const QString &value)
{
    // coerce runs before store, so a value the field cannot hold throws and leaves the buffer
    // unchanged.
    store(*m_dataSet->d, m_index, values::coerce(Def(), value));
}

void Field::SetAsInteger(qint64 value)
{
    store(*m_dataSet->d, m_index, values::coerce(Def(), QVariant(qlonglong(value))));
}

void Field::SetAsFloat(double value)
{
    store(*m_dataSet->d, m_index, values::coerce(Def(), QVariant(value)));
}

void Field::SetAsDateTime(const QDateTime &value)
{
    // An invalid date and time stores null.
    store(*m_dataSet->d, m_index, value.isValid() ? values::coerce(Def(), QVariant(value)) : QVariant());
}

void Field::SetAsVariant(const QVariant &value)
{
    store(*m_dataSet->d, m_index, values::coerce(Def(), value));
}

void Field::SetAsBytes(const QByteArray &value)
{
    // Only a null array stores null; an empty non-null array is coerced.
    store(*m_dataSet->d, m_index, value.isNull() ? QVariant() : values::coerce(Def(), QVariant(value)));
}

void Field::Clear()
{
    store(*m_dataSet->d, m_index, QVariant());
}

} // namespace kgw
