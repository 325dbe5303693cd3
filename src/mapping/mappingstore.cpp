/*
 * Loads and saves the mapping store file, and moves nested tables into and out of their parent's
 * blob fields. Every write, of the file or of a blob, goes through mergedPacket, so stored packets
 * hold plain rows while the live dataset keeps its change log. Saving posts an open row, then
 * writes through QSaveFile. The backup variant first copies the current file aside and only then
 * calls SaveMappingStore.
 */
#include "mappingstore.h"

#include "config/error.h"
#include "config/programfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kgw {

namespace {

// An empty path means the default store; any other path is used exactly as given.
QString resolved(const QString &path)
{
    return path.isEmpty() ? MappingStorePath() : path;
}

// The packet of `dataSet` with its change log merged into the rows, leaving `dataSet` itself untouched: the stored
// file and blobs then hold each row once, instead of growing with every edit ever made.
QByteArray mergedPacket(const ClientDataSet &dataSet)
{
    ClientDataSet copy;
    copy.SetData(dataSet.GetData());
    // Merging on the copy turns pending inserts, edits and deletes into plain rows before the
    // packet is read back.
    copy.MergeChangeLog();
    return copy.GetData();
}

void postPendingRow(ClientDataSet &dataSet)
{
    // Only Edit and Insert need posting; every other state leaves the dataset as it is.
    if (dataSet.State() == DataSetState::Edit || dataSet.State() == DataSetState::Insert)
        dataSet.Post();
}

} // namespace

QString MappingStorePath()
{
    return programFilePath(QStringLiteral("gwdata.data"));
}

void LoadMappingStore(ClientDataSet &tables, const QString &path)
{
    const QString file = resolved(path);
    // isFile is false for a directory as well as for a missing path, so a folder with the store's
    // name also throws.
    if (!QFileInfo(file).isFile())
        throw ConfigError(QStringLiteral("Mapping file '%1' does not exist").arg(file), file);
    tables.LoadFromFile(file);
}

bool LoadMappingStoreOrEmpty(ClientDataSet &tables, const QString &path)
{
    const QString file = resolved(path);
    if (QFileInfo(file).isFile()) {
        tables.LoadFromFile(file);
        return true;
    }
    // DefineMappingLayout closes `tables` first, so this works whether or not it was open.
    DefineMappingLayout(tables, MappingLayout::Tables);
    tables.CreateDataSet();
    return false;
}

void SaveMappingStore(ClientDataSet &tables, const QString &path)
{
    // Checked before posting, so a closed dataset fails here with a plain Error and not a
    // ConfigError.
    if (!tables.Active())
        throw Error("Cannot perform this operation on a closed dataset");
    // Posting first makes the row in progress part of the packet that mergedPacket reads.
    postPendingRow(tables);
    const QByteArray packet = mergedPacket(tables);

    // QSaveFile writes beside the target and renames over it on commit: a pass loading the file meanwhile reads
    // either the old or the new content, whole.
    const QString file = resolved(path);
    QSaveFile out(file);
    // A short write counts as a failure; commit is then never reached, and QSaveFile discards its
    // temporary file, so the old store stays as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(packet) != packet.size() || !out.commit())
        throw ConfigError(QStringLiteral("Cannot write the mapping file '%1': %2").arg(file, out.errorString()), file);
}

void SaveMappingStoreKeepingBackup(ClientDataSet &tables, const QString &path)
{
    const QString file = resolved(path);
    if (QFileInfo(file).isFile()) {
        QFile previous(file);
        if (!previous.open(QIODevice::ReadOnly))
            throw ConfigError(QStringLiteral("%1: cannot be read for its backup: %2").arg(file, previous.errorString()),
                              file);
        // The previous file is copied byte for byte without being parsed, so even a broken store
        // gets its backup.
        const QByteArray content = previous.readAll();
        QSaveFile backup(file + QStringLiteral(".bak"));
        if (!backup.open(QIODevice::WriteOnly) || backup.write(content) != content.size() || !backup.commit())
            throw ConfigError(QStringLiteral("%1: cannot be written: %2").arg(backup.fileName(), backup.errorString()),
                              backup.fileName());
    }
    // The already resolved path is passed on; resolving it again leaves it unchanged.
    SaveMappingStore(tables, file);
}

void UsePassOrder(ClientDataSet &tables)
{
    tables.AddIndex(QStringLiteral("SyncType"), QStringLiteral("SyncType"), true);
    tables.SetIndexName(QStringLiteral("SyncType"));
    // Moving to the first row of the new order makes a pass start with the first "Track" row.
    tables.First();
}

void ReadNestedTable(ClientDataSet &parent, const QString &blobField, ClientDataSet &nested, MappingLayout layout)
{
    const QByteArray packet = parent.FieldByName(blobField).AsBytes();
    if (packet.isEmpty()) {
        DefineMappingLayout(nested, layout);
        nested.CreateDataSet();
        return;
    }
    // Only in this branch do the fields come from the packet; `layout` is not consulted.
    nested.SetData(packet);
}

void WriteNestedTable(ClientDataSet &nested, ClientDataSet &parent, const QString &blobField)
{
    const QByteArray packet = mergedPacket(nested);
    // Browse means the caller has no edit open, so this call owns one: it edits and posts, and on
    // failure it cancels. In Edit or Insert the caller's edit stays open.
    const bool ownEdit = parent.State() == DataSetState::Browse;
    if (ownEdit)
        parent.Edit();
    try {
        parent.FieldByName(blobField).SetAsBytes(packet);
        if (ownEdit)
            parent.Post();
    } catch (const std::exception &) {
        // Only the edit this call began is cancelled; the exception is then rethrown unchanged.
        if (ownEdit)
            parent.Cancel();
        throw;
    }
}

} // namespace kgw
