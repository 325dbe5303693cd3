/*
 * Checks each active table mapping of the mapping store against the two databases' catalogs and
 * collects errors and warnings into a MappingCheck. CheckMappingTables walks the table mappings
 * and hands each one to a single Checker, which confirms both tables exist, runs their conditions
 * under a zero-row limit, and compares the source and target columns of every field mapping by
 * type family, width, sign, digits, scale, fractions of a second and charset. Schema reads each
 * table's columns once per side from a Catalog and keeps them for the whole check. Track mappings
 * also have their locate field and their enabled fixed track values checked.
 */
#include "mappingcheck.h"

#include "config/codepage874.h"
#include "config/error.h"
#include "connectors/bridge.h"
#include "connectors/catalog.h"
#include "engine/host/passcommon.h"
#include "mapping/mappingstore.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>

#include <optional>

namespace kgw {

namespace {

enum class Family { Integer, Decimal, Float, Text, Date, Time, DateTime, Binary, Other };

// The words used in finding texts; Other, like any value outside the enum, gives "other".
QString familyName(Family family)
{
    switch (family) {
    case Family::Integer:
        return QStringLiteral("integer");
    case Family::Decimal:
        return QStringLiteral("decimal");
    case Family::Float:
        return QStringLiteral("floating-point");
    case Family::Text:
        return QStringLiteral("text");
    case Family::Date:
        return QStringLiteral("date");
    case Family::Time:
        return QStringLiteral("time");
    case Family::DateTime:
        return QStringLiteral("date-time");
    case Family::Binary:
        return QStringLiteral("binary");
    case Family::Other:
        break;
    }
    return QStringLiteral("other");
}

// One column as the catalog describes it, and what the check works out from that.
struct Column {
    QString table;
    QString name;
    QString type; // data_type, lower case
    Family family = Family::Other;
    bool isUnsigned = false;
    // A negative value means the width check is not applied to this column.
    qint64 maxChars = -1; // text columns
    int precision = 0;    // decimal columns; digits of a float or double
    int scale = 0;
    // Compared between date-time or time columns to warn about fractions of a second that would be
    // lost.
    int fractions = 0; // digits of a second that a date-time or time column keeps
    QString charset;   // text columns

    QString where() const { return table + QLatin1Char('.') + name; }

    // Value bits of an integer column, without the sign bit.
    int valueBits() const
    {
        static const QHash<QString, int> bits{{QStringLiteral("tinyint"), 8},    {QStringLiteral("smallint"), 16},
                                              {QStringLiteral("mediumint"), 24}, {QStringLiteral("int"), 32},
                                              {QStringLiteral("integer"), 32},   {QStringLiteral("bigint"), 64},
                                              {QStringLiteral("year"), 16}};
        // An unknown type counts as 64 bits, and a signed column loses one bit to the sign: int
        // unsigned gives 32, smallint signed 15, bigint signed 63.
        return bits.value(type, 64) - (isUnsigned ? 0 : 1);
    }

    // Characters the longest value of the column takes as text (-1: no bound worth checking).
    qint64 textWidth() const
    {
        switch (family) {
        case Family::Integer: {
            // Keyed by value bits, and the widths of signed columns include the minus sign: 7 bits
            // (tinyint) gives 4 for -128, 8 bits (tinyint unsigned) gives 3 for 255, 31 bits gives
            // 11 for -2147483648. A bit count missing from the table gives 20.
            static const QHash<int, int> digits{{7, 4},  {8, 3},   {15, 6},  {16, 5},  {23, 8},
                                                {24, 8}, {31, 11}, {32, 10}, {63, 20}, {64, 20}};
            return digits.value(valueBits(), 20);
        }
        case Family::Decimal:
            // Digits, plus one for the point when there is a scale, plus one for the sign:
            // decimal(10,2) gives 12, the length of -12345678.90.
            return precision + (scale > 0 ? 1 : 0) + 1;
        case Family::Date:
            // Widths of yyyy-mm-dd, hh:mm:ss and the two joined by a space; fractions of a second
            // are not counted.
            return 10;
        case Family::Time:
            return 8;
        case Family::DateTime:
            return 19;
        case Family::Text:
            return maxChars;
        default:
            return -1;
        }
    }

    // Significant digits that the column's values take (-1: text and other columns).
    int digits() const
    {
        switch (family) {
        case Family::Integer:
            // An integer's digits are its text width less the sign: int signed gives 11 - 1 = 10,
            // bigint unsigned gives 20.
            return int(textWidth() - (isUnsigned ? 0 : 1));
        case Family::Decimal:
            return precision;
        case Family::Float:
            // float counts as 7 significant digits; double and real count as 15.
            return type == QLatin1String("float") ? 7 : 15;
        default:
            return -1;
        }
    }

    // A text column with a known charset counts as single-byte unless the charset starts with
    // utf8, ucs2, utf16 or utf32, so utf8mb4 counts as not single-byte too.
    bool singleByteText() const
    {
        return family == Family::Text && !charset.isEmpty() && !charset.startsWith(QLatin1String("utf8")) &&
               !charset.startsWith(QLatin1String("ucs2")) && !charset.startsWith(QLatin1String("utf16")) &&
               !charset.startsWith(QLatin1String("utf32"));
    }
};

// Maps a lower-case data_type to a family: enum and set count as text, year as integer, timestamp
// as date-time, and any type not listed as Other.
Family familyOf(const QString &type)
{
    static const QHash<QString, Family> families{
        {QStringLiteral("tinyint"), Family::Integer},   {QStringLiteral("smallint"), Family::Integer},
        {QStringLiteral("mediumint"), Family::Integer}, {QStringLiteral("int"), Family::Integer},
        {QStringLiteral("integer"), Family::Integer},   {QStringLiteral("bigint"), Family::Integer},
        {QStringLiteral("year"), Family::Integer},      {QStringLiteral("decimal"), Family::Decimal},
        {QStringLiteral("numeric"), Family::Decimal},   {QStringLiteral("float"), Family::Float},
        {QStringLiteral("double"), Family::Float},      {QStringLiteral("real"), Family::Float},
        {QStringLiteral("char"), Family::Text},         {QStringLiteral("varchar"), Family::Text},
        {QStringLiteral("tinytext"), Family::Text},     {QStringLiteral("text"), Family::Text},
        {QStringLiteral("mediumtext"), Family::Text},   {QStringLiteral("longtext"), Family::Text},
        {QStringLiteral("enum"), Family::Text},         {QStringLiteral("set"), Family::Text},
        {QStringLiteral("date"), Family::Date},         {QStringLiteral("time"), Family::Time},
        {QStringLiteral("datetime"), Family::DateTime}, {QStringLiteral("timestamp"), Family::DateTime},
        {QStringLiteral("binary"), Family::Binary},     {QStringLiteral("varbinary"), Family::Binary},
        {QStringLiteral("tinyblob"), Family::Binary},   {QStringLiteral("blob"), Family::Binary},
        {QStringLiteral("mediumblob"), Family::Binary}, {QStringLiteral("longblob"), Family::Binary},
    };
    return families.value(type, Family::Other);
}

enum class Side { Kovra, Gateway };

QString sideName(Side side)
{
    return side == Side::Kovra ? QStringLiteral("Kovra") : QStringLiteral("gateway");
}

// Runs a query on one side and raises when it fails; the check uses it only to learn whether a
// condition fails.
QByteArray ask(Side side, const QString &sql)
{
    return side == Side::Kovra ? KovraGetDataSetOrRaise(sql) : GatewayGetDataSetOrRaise(sql);
}

// The columns of the tables asked about so far, by database and table, from each database's catalog; an empty list:
// no such table.
class Schema {
public:
    // The key joins the side and the table with a newline. The first request reads the catalog and
    // keeps the list, even an empty one, so a missing table is looked up only once. The reference
    // points into m_tables, and a later insert can move it.
    const QList<Column> &columns(Side side, const QString &table)
    {
        const QString key = sideName(side) + QLatin1Char('\n') + table;
        auto known = m_tables.find(key);
        if (known == m_tables.end())
            known = m_tables.insert(key, read(side, table));
        return *known;
    }

    std::optional<Column> column(Side side, const QString &table, const QString &name)
    {
        for (const Column &column : columns(side, table)) {
            // Column names compare case-insensitively, and the first match wins.
            if (column.name.compare(name, Qt::CaseInsensitive) == 0)
                return column;
        }
        return std::nullopt;
    }

    // The engine of a table that cannot roll back ("MyISAM"), nothing for one that can.
    std::optional<QString> engineWithoutRollback(Side side, const QString &table)
    {
        // A table the catalog cannot find gives nothing, so no rollback warning comes from it.
        const std::optional<CatalogTable> &found = catalog(side).table(table);
        if (!found || found->rollsBack)
            return std::nullopt;
        // A table that cannot roll back and has an empty engine name is reported as "a view".
        return found->engine.isEmpty() ? QStringLiteral("a view") : found->engine;
    }

private:
    Catalog &catalog(Side side) { return side == Side::Kovra ? m_kovra : m_gateway; }

    QList<Column> read(Side side, const QString &table)
    {
        QList<Column> columns;
        for (const CatalogColumn &described : catalog(side).columns(table)) {
            Column column;
            column.table = table;
            column.name = described.name;
            column.type = described.type;
            column.family = familyOf(column.type);
            // The sign is read from the full column type text, e.g. "int(10) unsigned", since
            // data_type leaves it out.
            column.isUnsigned = described.columnType.contains(QLatin1String("unsigned"));
            column.maxChars = described.maxChars;
            column.precision = described.precision;
            column.scale = described.scale;
            column.fractions = described.fractions;
            column.charset = described.charset;
            columns.append(column);
        }
        return columns;
    }

    // One catalog per side, each built from its own configuration section, and both reused for
    // every table mapping.
    Catalog m_kovra{ConfigSection::Kovra};
    Catalog m_gateway{ConfigSection::Gateway};
    QHash<QString, QList<Column>> m_tables;
};

class Checker {
public:
    explicit Checker(MappingCheck &result) : m_result(result) {}

    // Checks the table mapping at the dataset's current row. Conditions and columns are checked
    // only for tables that exist, so a missing table gives one error instead of one for every
    // field; the locate-field and rollback checks come after all the field mappings have been
    // read.
    void mapping(ClientDataSet &tables)
    {
        const QString kovraTable = tables.FieldByName(QStringLiteral("table_src_name")).AsString().trimmed();
        const QString gatewayTable = tables.FieldByName(QStringLiteral("table_target_name")).AsString().trimmed();
        const bool kovraExists = tableExists(Side::Kovra, kovraTable);
        const bool gatewayExists = tableExists(Side::Gateway, gatewayTable);
        if (kovraExists)
            condition(Side::Kovra, kovraTable, tables.FieldByName(QStringLiteral("srcCondition")).AsString());
        if (gatewayExists)
            condition(Side::Gateway, gatewayTable, tables.FieldByName(QStringLiteral("targetCondition")).AsString());

        ClientDataSet fields;
        ClientDataSet unused;
        LoadFieldMappings(tables, fields, unused);
        // Only a table mapping whose sync type is TRACK gets the Track checks: the locate-field
        // error and the fixed track values.
        const bool track = syncTypeOf(tables) == QLatin1String("TRACK");
        bool hasLocateField = false;
        for (fields.First(); !fields.Eof(); fields.Next()) {
            // Every field mapping counts toward hasLocateField, even one whose columns are not
            // compared because a table is missing.
            hasLocateField = hasLocateField || isLocateField(fields);
            if (kovraExists && gatewayExists)
                fieldMapping(fields, kovraTable, gatewayTable, track);
        }
        // A Track mapping with no locate field is an error whether or not its tables exist.
        if (track && !hasLocateField)
            add(MappingFinding::Error, gatewayTable, QString(),
                QStringLiteral("the Track mapping from %1 has no locate field, so a repeated event appends its rows "
                               "again")
                    .arg(kovraTable));
        // A gateway table that cannot roll back, under a mapping with no locate field, gets a
        // warning worded for Track or for copy mappings; a Track mapping then has both this
        // warning and the error above.
        if (!hasLocateField && gatewayExists) {
            if (const std::optional<QString> engine = m_schema.engineWithoutRollback(Side::Gateway, gatewayTable))
                add(MappingFinding::Warning, gatewayTable, QString(),
                    track ? QStringLiteral("cannot roll back (%1) and the mapping from %2 has no locate field: an "
                                           "event that fails keeps the rows it wrote, and its retry can tell them "
                                           "only by their values")
                                .arg(*engine, kovraTable)
                          : QStringLiteral("cannot roll back (%1) and the mapping from %2 has no locate field: a "
                                           "copy that fails part-way keeps the rows it wrote, and its retry appends "
                                           "them again")
                                .arg(*engine, kovraTable));
        }
    }

private:
    void add(MappingFinding::Severity severity, const QString &table, const QString &column, const QString &text)
    {
        m_result.findings.append({severity, table, column, text});
    }

    bool tableExists(Side side, const QString &table)
    {
        // An empty table name is filed under the table "(none)", since there is no name to report.
        if (table.isEmpty()) {
            add(MappingFinding::Error, QStringLiteral("(none)"), QString(),
                QStringLiteral("a table mapping names no %1 table").arg(sideName(side)));
            return false;
        }
        // A table whose catalog shows no columns counts as missing.
        if (!m_schema.columns(side, table).isEmpty())
            return true;
        add(MappingFinding::Error, table, QString(),
            QStringLiteral("the %1 database has no such table").arg(sideName(side)));
        return false;
    }

    // A condition is run as the passes run it, under a limit of no rows.
    void condition(Side side, const QString &table, const QString &condition)
    {
        if (condition.trimmed().isEmpty())
            return;
        try {
            // The condition follows the table name as the passes use it, inside a derived table
            // with limit 0, so the database parses and runs it without returning rows. For table
            // orders and condition "where status = 1" the query is: select * from (select * from
            // orders where status = 1) as checked limit 0.
            ask(side, QStringLiteral("select * from (select * from %1 %2) as checked limit 0").arg(table, condition));
        } catch (const std::exception &e) {
            add(MappingFinding::Error, table, QString(),
                QStringLiteral("the condition \"%1\" fails in the %2 database: %3")
                    .arg(condition.trimmed(), sideName(side), messageOf(e)));
        }
    }

    std::optional<Column> existing(Side side, const QString &table, const QString &name)
    {
        std::optional<Column> column = m_schema.column(side, table, name);
        if (!column)
            add(MappingFinding::Error, table, name,
                QStringLiteral("the %1 table has no such column").arg(sideName(side)));
        return column;
    }

    void fieldMapping(ClientDataSet &fields, const QString &kovraTable, const QString &gatewayTable, bool track)
    {
        const QString kovraName = fields.FieldByName(QStringLiteral("srcFieldName")).AsString().trimmed();
        const QString gatewayName = fields.FieldByName(QStringLiteral("targetFieldName")).AsString().trimmed();
        // Async "Y" marks a field mapping that goes back from the gateway to Kovra, so there the
        // Kovra column is the target and receives the gateway's values.
        const bool backward = fields.FieldByName(QStringLiteral("Async")).AsString().trimmed() == QLatin1String("Y");
        // An empty name leaves that side out without a finding; a name its table lacks is an
        // error, and then no type comparison is made.
        const std::optional<Column> kovra =
            kovraName.isEmpty() ? std::nullopt : existing(Side::Kovra, kovraTable, kovraName);
        const std::optional<Column> gateway =
            gatewayName.isEmpty() ? std::nullopt : existing(Side::Gateway, gatewayTable, gatewayName);
        if (kovra && gateway) {
            if (backward)
                holds(*kovra, *gateway);
            else
                holds(*gateway, *kovra);
        }
        // In a Track mapping the fixed track values are checked against the column they would be
        // written into: TransferTrackData against the gateway column, AsyncTrackData against the
        // Kovra column.
        if (track && usesTrackRows(fields)) {
            if (gateway)
                fixedValues(fields, QStringLiteral("TransferTrackData"), *gateway);
            if (kovra)
                fixedValues(fields, QStringLiteral("AsyncTrackData"), *kovra);
        }
    }

    // Whether every value of `source` can go into `target` unchanged.
    void holds(const Column &target, const Column &source)
    {
        const auto error = [&](const QString &text) { add(MappingFinding::Error, target.table, target.name, text); };
        const auto warning = [&](const QString &text) {
            add(MappingFinding::Warning, target.table, target.name, text);
        };
        const QString from = source.where();

        // Text targets are checked for width: a varchar(10) that receives an int signed column
        // (width 11) is an error, since -2147483648 takes 11 characters. Sources with no bound
        // (width -1) pass.
        if (target.family == Family::Text) {
            const qint64 needs = source.textWidth();
            if (target.maxChars >= 0 && needs > target.maxChars)
                error(QStringLiteral("holds at most %1 characters, but values of %2 (%3) take up to %4")
                          .arg(target.maxChars)
                          .arg(from, source.type)
                          .arg(needs));
            // The charset warning needs both sides to be text with known charsets, the target
            // single-byte and the source not.
            if (source.family == Family::Text && target.singleByteText() && !source.singleByteText() &&
                !source.charset.isEmpty())
                warning(QStringLiteral("holds only %1 characters; text of %2 (%3) that it cannot hold fails")
                            .arg(target.charset, from, source.charset));
            if (source.family == Family::Binary)
                warning(QStringLiteral("receives binary values of %1 as text").arg(from));
            // A text target ends its checks here, whatever the source family.
            return;
        }
        // Text into any non-text, non-binary target is only a warning, since text holding a valid
        // value still goes through.
        if (source.family == Family::Text && target.family != Family::Binary) {
            warning(QStringLiteral("receives text of %1: a value that is not a valid %2 fails")
                        .arg(from, familyName(target.family)));
            return;
        }
        switch (target.family) {
        case Family::Integer:
            if (source.family == Family::Integer) {
                // Comparing value bits makes unsigned into signed of the same size an error: int
                // unsigned has 32 value bits and int signed 31. With the same or fewer bits,
                // signed into unsigned is only a warning, since only negative values fail.
                if (source.valueBits() > target.valueBits())
                    error(QStringLiteral("%1 cannot hold every value of %2 (%3)")
                              .arg(target.isUnsigned ? target.type + QStringLiteral(" unsigned") : target.type, from,
                                   source.isUnsigned ? source.type + QStringLiteral(" unsigned") : source.type));
                else if (target.isUnsigned && !source.isUnsigned)
                    warning(QStringLiteral("is unsigned; a negative value of %1 fails").arg(from));
            } else if (source.family == Family::Decimal || source.family == Family::Float) {
                // Decimal or float values into an integer only warn, since whole values still fit.
                warning(QStringLiteral("receives %1 values of %2: a value with a fraction fails")
                            .arg(familyName(source.family), from));
            } else {
                mismatch(target, source);
            }
            return;
        case Family::Decimal:
            if (source.family == Family::Integer || source.family == Family::Decimal) {
                // The digits before the point are precision less scale on the target; an integer
                // source counts its digits without the sign. decimal(8,2) keeps 6, so an int
                // source (10 digits) is an error while a smallint source (5) passes.
                const int targetDigits = target.precision - target.scale;
                const int sourceDigits = source.family == Family::Integer
                                             ? int(source.textWidth() - (source.isUnsigned ? 0 : 1))
                                             : source.precision - source.scale;
                // When the digits before the point fit, a decimal source with more decimals than
                // the target keeps gets a warning; decimal(10,4) into decimal(10,2) warns, 4 > 2.
                if (sourceDigits > targetDigits)
                    error(QStringLiteral("holds %1 digits before the point, but values of %2 take up to %3")
                              .arg(targetDigits)
                              .arg(from)
                              .arg(sourceDigits));
                else if (source.family == Family::Decimal && source.scale > target.scale)
                    warning(QStringLiteral("keeps %1 decimals, values of %2 have %3: a value with more fails")
                                .arg(target.scale)
                                .arg(from)
                                .arg(source.scale));
            } else if (source.family == Family::Float) {
                // A float into a decimal only warns, since only values with more decimals than the
                // target's scale fail.
                warning(QStringLiteral("keeps %1 decimals; a floating-point value of %2 with more fails")
                            .arg(target.scale)
                            .arg(from));
            } else {
                mismatch(target, source);
            }
            return;
        case Family::Float:
            // Float targets take any numeric source, and the warning compares significant digits:
            // a float target (7) receiving int (10) or double (15) warns.
            if (source.family != Family::Integer && source.family != Family::Decimal && source.family != Family::Float)
                mismatch(target, source);
            else if (target.digits() < source.digits())
                warning(QStringLiteral("holds about %1 digits, values of %2 (%3) take up to %4: a value with more "
                                       "fails")
                            .arg(target.digits())
                            .arg(from, source.type)
                            .arg(source.digits()));
            return;
        case Family::Date:
        case Family::DateTime:
        case Family::Time:
            dateAndTime(target, source);
            return;
        default:
            return; // binary and unknown columns take what they are given
        }
    }

    // A date-time keeps a date (from a date column) whole; a date keeps a date-time only at midnight, a time of day
    // none with a date; fractions of a second beyond what the column keeps fail.
    void dateAndTime(const Column &target, const Column &source)
    {
        const QString from = source.where();
        // Same family, or a date into a date-time, keeps the values whole, and only fractions of a
        // second can be lost: datetime(3) receiving datetime(6) warns, 3 < 6.
        if (source.family == target.family || (target.family == Family::DateTime && source.family == Family::Date)) {
            if (target.fractions < source.fractions)
                add(MappingFinding::Warning, target.table, target.name,
                    QStringLiteral("keeps %1 digits of a second, values of %2 have %3: a value with more fails")
                        .arg(target.fractions)
                        .arg(from)
                        .arg(source.fractions));
            return;
        }
        // A date-time into a date only warns, since values at midnight fit; a time into a date, or
        // anything but a time into a time column, is a mismatch.
        if (target.family == Family::Date && source.family == Family::DateTime)
            add(MappingFinding::Warning, target.table, target.name,
                QStringLiteral("holds a date only: a value of %1 with a time of day fails").arg(from));
        else
            mismatch(target, source);
    }

    // A mismatch is always an error, naming the source's family and the target's data_type.
    void mismatch(const Column &target, const Column &source)
    {
        add(MappingFinding::Error, target.table, target.name,
            QStringLiteral("cannot receive the %1 values of %2 (it is %3)")
                .arg(familyName(source.family), source.where(), target.type));
    }

    // The fixed values of the enabled track rows that the passes would write into `column`.
    void fixedValues(ClientDataSet &fields, const QString &blobField, const Column &column)
    {
        // A track packet that cannot be read gives one error for the column, and none of its
        // values are checked.
        ClientDataSet trackRows;
        try {
            ReadNestedTable(fields, blobField, trackRows, MappingLayout::Tracks);
        } catch (const std::exception &e) {
            add(MappingFinding::Error, column.table, column.name,
                QStringLiteral("the track rows cannot be read: %1").arg(messageOf(e)));
            return;
        }
        for (trackRows.First(); !trackRows.Eof(); trackRows.Next()) {
            // Only rows with TrackEnable "Y" and TrackType "FIXVALUE", compared trimmed and
            // upper-case, are checked; other track kinds get their values elsewhere.
            if (trackRows.FieldByName(QStringLiteral("TrackEnable")).AsString().trimmed().toUpper() !=
                    QLatin1String("Y") ||
                trackRows.FieldByName(QStringLiteral("TrackType")).AsString().trimmed().toUpper() !=
                    QLatin1String("FIXVALUE"))
                continue;
            const QString value = trackRows.FieldByName(QStringLiteral("TrackValue")).AsString();
            // An empty fault means the value fits; otherwise the finding names the value, the
            // track and the fault.
            const QString fault = valueFault(column, value);
            if (!fault.isEmpty())
                add(MappingFinding::Error, column.table, column.name,
                    QStringLiteral("the fixed value '%1' for %2 %3")
                        .arg(value, trackRows.FieldByName(QStringLiteral("Track")).AsString().trimmed(), fault));
        }
    }

    // Why a fixed value does not fit the column, empty when it does.
    static QString valueFault(const Column &column, const QString &value)
    {
        switch (column.family) {
        case Family::Integer: {
            qint64 number = 0;
            try {
                // Only kgw::Error from textToInteger is turned into a finding here; any other
                // exception leaves the check.
                number = textToInteger(value);
            } catch (const Error &) {
                return QStringLiteral("is not a whole number");
            }
            const int bits = column.valueBits();
            // The bounds are built in double: for up to 62 value bits, 2^bits - 1 above and
            // -2^bits below (0 for unsigned); at 63 bits and more, ±9.2e18. tinyint signed has 7
            // bits, so -128 to 127 pass and 128 fails; tinyint unsigned has 8 bits and takes 0 to
            // 255.
            const double top = bits >= 63 ? 9.2e18 : double((qint64(1) << bits) - 1);
            const double bottom = column.isUnsigned ? 0.0 : (bits >= 63 ? -9.2e18 : -double(qint64(1) << bits));
            if (double(number) > top || double(number) < bottom)
                return QStringLiteral("is out of the range of %1").arg(column.type);
            return {};
        }
        case Family::Decimal:
        case Family::Float: {
            bool ok = false;
            // Decimal and float values only have to parse as a double, with a dot as the decimal
            // point; their digits and scale are not checked.
            value.trimmed().toDouble(&ok);
            return ok ? QString() : QStringLiteral("is not a number");
        }
        case Family::Date:
        case Family::DateTime:
            // An empty value passes; otherwise the first ten characters must form a yyyy-mm-dd
            // date, and anything after them is not checked.
            if (value.trimmed().isEmpty() || QDate::fromString(value.trimmed().left(10), Qt::ISODate).isValid())
                return {};
            return QStringLiteral("is not a date (yyyy-mm-dd)");
        case Family::Text:
            // The length is counted in QString characters against the column's character limit.
            if (column.maxChars >= 0 && value.size() > column.maxChars)
                return QStringLiteral("has %1 characters, more than the %2 the column holds")
                    .arg(value.size())
                    .arg(column.maxChars);
            // For tis620 columns the value is encoded to code page 874 and decoded again; any
            // character lost in that round trip is reported.
            if (column.charset == QLatin1String("tis620") && fromCp874(toCp874(value)) != value)
                return QStringLiteral("holds characters that tis620 cannot");
            return {};
        default:
            return {};
        }
    }

    MappingCheck &m_result;
    Schema m_schema;
};

} // namespace

QString MappingFinding::line() const
{
    // Severity, the table, ".column" when there is a column, then ": " and the text; an empty
    // column leaves out the dot.
    return (severity == Error ? QStringLiteral("error ") : QStringLiteral("warning ")) + table +
           (column.isEmpty() ? QString() : QLatin1Char('.') + column) + QStringLiteral(": ") + text;
}

bool MappingCheck::hasErrors() const
{
    // Warnings alone never count as errors.
    for (const MappingFinding &finding : findings) {
        if (finding.severity == MappingFinding::Error)
            return true;
    }
    return false;
}

QJsonObject MappingCheck::toJson() const
{
    QJsonArray list;
    int errors = 0;
    for (const MappingFinding &finding : findings) {
        // Errors are counted while the findings are listed; warnings are whatever findings are
        // left.
        errors += finding.severity == MappingFinding::Error ? 1 : 0;
        list.append(QJsonObject{{QStringLiteral("severity"), finding.severity == MappingFinding::Error
                                                                 ? QStringLiteral("error")
                                                                 : QStringLiteral("warning")},
                                {QStringLiteral("table"), finding.table},
                                {QStringLiteral("column"), finding.column},
                                {QStringLiteral("text"), finding.text}});
    }
    return QJsonObject{{QStringLiteral("mappings_checked"), mappingsChecked},
                       {QStringLiteral("errors"), errors},
                       {QStringLiteral("warnings"), int(findings.size()) - errors},
                       {QStringLiteral("findings"), list}};
}

// Reads the store at storePath and checks it through its data packet, the same way as a packet
// passed in directly.
MappingCheck CheckMappings(const QString &storePath)
{
    ClientDataSet tables;
    LoadMappingStore(tables, storePath);
    return CheckMappingTables(tables.GetData());
}

MappingCheck CheckMappingTables(const QByteArray &tablesPacket)
{
    ClientDataSet tables;
    tables.SetData(tablesPacket);
    MappingCheck result;
    Checker checker(result);
    // Inactive table mappings are neither counted nor checked; the one Checker serves every
    // mapping, so each table's catalog read is shared among them.
    for (tables.First(); !tables.Eof(); tables.Next()) {
        if (!isActiveMapping(tables))
            continue;
        ++result.mappingsChecked;
        checker.mapping(tables);
    }
    return result;
}

} // namespace kgw
