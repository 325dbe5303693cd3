#pragma once

// The check of the operator's mappings against both servers, before a live pass finds the mistakes one event at a
// time: every active table mapping's tables and mapped columns exist, each receiving column can hold what flows into
// it (type family, length, numeric range, sign, character set), a Track mapping has a locate field, the conditions
// run, and the fixed track values fit their columns. The columns are read from information_schema through the
// connector libraries; nothing is written.

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kgw {

struct MappingFinding {
    enum Severity { Error, Warning };
    Severity severity = Error;
    QString table;
    QString column; // empty when the finding is about the whole table mapping
    QString text;

    // "error TABLE.COLUMN: text" / "warning TABLE: text"
    QString line() const;
};

struct MappingCheck {
    QList<MappingFinding> findings;
    int mappingsChecked = 0;
    bool hasErrors() const;
    // {"mappings_checked":N,"errors":N,"warnings":N,"findings":[{"severity","table","column","text"}…]}
    QJsonObject toJson() const;
};

// Checks the mapping store of the program folder (or `storePath`). A store that cannot be read, or a database that
// cannot be asked about its columns, raises: the check itself could not be made.
MappingCheck CheckMappings(const QString &storePath = QString());
// The same for the table mappings of a packet (the tables editor's rows, saved or not).
MappingCheck CheckMappingTables(const QByteArray &tablesPacket);

} // namespace kgw
