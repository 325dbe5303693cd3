/*
 * Compares two packets and returns a text naming the first place they differ, or an empty string
 * when they match. packetDifference checks columns (recursing into nested columns), then the
 * packet's settings, key and order lists, change log and params, then rows. Rows compare status,
 * blank marks and cells. A cell holding nested rows is read back as a binary packet and compared
 * row by row. withSingleByteTexts passes texts through code page 874 and back, so a packet can be
 * compared with what a single-byte form returns. sameValue and describeValue decide and show
 * equality for single values.
 */
#include "packetdiff.h"

#include "config/codepage874.h"
#include "dataset/packetformat.h"

#include <cmath>

namespace kgwfuzz {

using namespace kgw;

namespace {

// Control characters as \u escapes, so that a message shows them and is not cut at a NUL.
QString printable(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString describeDef(const FieldDef &d)
{
    // The four flags print as one letter or a dash each, in the order required, read-only, hidden,
    // in key; a required key field shows "R--K".
    return QStringLiteral("%1 type %2 size %3 decimals %4 flags %5%6%7%8 subtype '%9'")
        .arg(printable(d.name))
        .arg(int(d.type))
        .arg(d.size)
        .arg(d.decimals)
        .arg(QLatin1Char(d.required ? 'R' : '-'))
        .arg(QLatin1Char(d.readOnly ? 'O' : '-'))
        .arg(QLatin1Char(d.hidden ? 'H' : '-'))
        .arg(QLatin1Char(d.inKey ? 'K' : '-'))
        .arg(printable(d.subtype));
}

bool sameDef(const FieldDef &a, const FieldDef &b)
{
    // Compares exactly the members describeDef prints, so a mismatch message always shows the
    // member that differs.
    return a.name == b.name && a.type == b.type && a.size == b.size && a.decimals == b.decimals &&
           a.required == b.required && a.readOnly == b.readOnly && a.hidden == b.hidden && a.inKey == b.inKey &&
           a.subtype == b.subtype;
}

QString paramsDifference(const QString &where, const QList<PacketParam> &a, const QList<PacketParam> &b)
{
    if (a.size() != b.size())
        return QStringLiteral("%1: %2 / %3 params").arg(where).arg(a.size()).arg(b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
        // Name and type word are checked before the value, and type words print as eight hex
        // digits, so a changed type is reported as such and not as a value mismatch.
        if (a[i].name != b[i].name || a[i].typeWord != b[i].typeWord)
            return QStringLiteral("%1: '%2' %3 / '%4' %5")
                .arg(at, printable(a[i].name))
                .arg(a[i].typeWord, 8, 16, QLatin1Char('0'))
                .arg(printable(b[i].name))
                .arg(b[i].typeWord, 8, 16, QLatin1Char('0'));
        if (!sameValue(a[i].value, b[i].value))
            return QStringLiteral("%1 (%2): %3 / %4")
                .arg(at, a[i].name, describeValue(a[i].value), describeValue(b[i].value));
    }
    return QString();
}

QString columnsDifference(const QString &where, const std::vector<PacketColumn> &a, const std::vector<PacketColumn> &b)
{
    if (a.size() != b.size())
        return QStringLiteral("%1: %2 / %3 columns").arg(where).arg(a.size()).arg(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
        const PacketColumn &x = a[i], &y = b[i];
        // The definition is compared first; the derived type word is checked next, so columns with
        // equal definitions but different type words are still caught.
        if (!sameDef(x.def, y.def))
            return QStringLiteral("%1: %2 / %3").arg(at, describeDef(x.def), describeDef(y.def));
        if (typeWordFor(x) != typeWordFor(y))
            return QStringLiteral("%1: type word %2 / %3")
                .arg(at)
                .arg(typeWordFor(x), 8, 16, QLatin1Char('0'))
                .arg(typeWordFor(y), 8, 16, QLatin1Char('0'));
        // These packet-level column members are not part of the definition, so they are compared
        // separately.
        if (x.attributes != y.attributes || x.provFlags != y.provFlags || x.origin != y.origin)
            return QStringLiteral("%1: attributes %2 provflags %3 origin '%4' / %5 %6 '%7'")
                .arg(at)
                .arg(x.attributes)
                .arg(x.provFlags)
                .arg(printable(x.origin))
                .arg(y.attributes)
                .arg(y.provFlags)
                .arg(printable(y.origin));
        // Checks params, then nested columns (recursing to any depth), then nested params, and
        // returns the first difference found.
        QString difference = paramsDifference(at + QStringLiteral(".params"), x.params, y.params);
        if (difference.isEmpty())
            difference = columnsDifference(at + QStringLiteral(".nested"), x.nested, y.nested);
        if (difference.isEmpty())
            difference = paramsDifference(at + QStringLiteral(".nestedParams"), x.nestedParams, y.nestedParams);
        if (!difference.isEmpty())
            return difference;
    }
    return QString();
}

QString rowsDifference(const QString &where, const std::vector<PacketColumn> &columns, const std::vector<PacketRow> &a,
                       const std::vector<PacketRow> &b);

QString cellDifference(const QString &where, const PacketColumn &column, const QVariant &x, const QVariant &y)
{
    // Only unequal byte values are decoded; equal bytes fall through to sameValue, which accepts
    // them.
    if (!column.nested.empty() && x.typeId() == QMetaType::QByteArray && y.typeId() == QMetaType::QByteArray &&
        x != y) {
        // Nested rows are a binary packet each; show where inside them they differ.
        DataPacket nestedX, nestedY;
        try {
            nestedX = readBinaryPacket(x.toByteArray());
            nestedY = readBinaryPacket(y.toByteArray());
        } catch (const std::exception &e) {
            // Nested bytes that fail to read are reported as the difference rather than thrown, so
            // the caller still gets a message.
            return QStringLiteral("%1: nested rows unreadable: %2").arg(where, QString::fromUtf8(e.what()));
        }
        const QString difference = rowsDifference(where, column.nested, nestedX.rows, nestedY.rows);
        // The bytes differed, so even when every nested row matches, the cell is still reported as
        // different, for example from a difference outside the rows.
        return difference.isEmpty() ? QStringLiteral("%1: nested packets differ").arg(where) : difference;
    }
    if (!sameValue(x, y))
        return QStringLiteral("%1 (%2): %3 / %4")
            .arg(where, printable(column.def.name), describeValue(x), describeValue(y));
    return QString();
}

QString rowsDifference(const QString &where, const std::vector<PacketColumn> &columns, const std::vector<PacketRow> &a,
                       const std::vector<PacketRow> &b)
{
    if (a.size() != b.size())
        return QStringLiteral("%1: %2 / %3 rows").arg(where).arg(a.size()).arg(b.size());
    for (size_t r = 0; r < a.size(); ++r) {
        const QString at = QStringLiteral("%1[%2]").arg(where).arg(r);
        const PacketRow &x = a[r], &y = b[r];
        if (x.status != y.status)
            return QStringLiteral("%1: status %2 / %3").arg(at).arg(x.status).arg(y.status);
        for (size_t k = 0; k < columns.size(); ++k) {
            const qsizetype i = qsizetype(k);
            const QString cell = QStringLiteral("%1.values[%2]").arg(at).arg(k);
            // A blank list shorter than the columns counts as BlankNone for the missing entries,
            // so a row that omits trailing marks equals one that lists them as BlankNone.
            const char blankX = i < x.blanks.size() ? x.blanks[i] : char(BlankNone);
            const char blankY = i < y.blanks.size() ? y.blanks[i] : char(BlankNone);
            if (blankX != blankY)
                return QStringLiteral("%1 (%2): blank %3 / %4")
                    .arg(cell, columns[k].def.name)
                    .arg(int(blankX))
                    .arg(int(blankY));
            // QList::value returns a null QVariant past the end, so a missing value compares as
            // null.
            const QString difference = cellDifference(cell, columns[k], x.values.value(i), y.values.value(i));
            if (!difference.isEmpty())
                return difference;
        }
    }
    return QString();
}

// Joins numbers with spaces: {0, 2} gives "0 2", which keeps key and order lists readable in one
// message.
template <typename List> QString listText(const List &list)
{
    QStringList parts;
    for (const auto v : list)
        parts.append(QString::number(v));
    return parts.join(u' ');
}

QString singleByte(const QString &text)
{
    // A character code page 874 cannot hold comes back changed, as it does after a round trip
    // through the single-byte form.
    return fromCp874(toCp874(text));
}

void singleByteParams(QList<PacketParam> &params)
{
    for (PacketParam &param : params) {
        // Only zero-terminated string params holding a QString are converted; other types keep
        // their value.
        if (packet::typeCode(param.typeWord) == packet::CodeZString && param.value.typeId() == QMetaType::QString)
            param.value = singleByte(param.value.toString());
    }
}

void singleByteColumns(std::vector<PacketColumn> &columns)
{
    for (PacketColumn &column : columns) {
        // Subtype and origin are always converted, and the same is done for nested columns and
        // their params through recursion.
        column.def.subtype = singleByte(column.def.subtype);
        column.origin = singleByte(column.origin);
        singleByteParams(column.params);
        singleByteColumns(column.nested);
        singleByteParams(column.nestedParams);
    }
}

} // namespace

DataPacket withSingleByteTexts(DataPacket packet)
{
    singleByteColumns(packet.columns);
    singleByteParams(packet.params);
    for (PacketRow &row : packet.rows) {
        // Stops at whichever is shorter, the columns or the row's values, so a short row is never
        // indexed past its end.
        for (size_t k = 0; k < packet.columns.size() && qsizetype(k) < row.values.size(); ++k) {
            const FieldType type = packet.columns[k].def.type;
            QVariant &value = row.values[qsizetype(k)];
            // Only String and Memo columns are converted, and only when the value is a QString.
            if ((type == FieldType::String || type == FieldType::Memo) && value.typeId() == QMetaType::QString)
                value = singleByte(value.toString());
        }
    }
    return packet;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Two nulls match whatever their types; a null and a non-null never match.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        // NaN never equals itself with ==, so two NaNs are accepted separately; 0.0 and -0.0 match
        // through ==.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    // The types must agree: an int 1 and a qlonglong 1 do not match, even though QVariant's ==
    // would accept them.
    return a.typeId() == b.typeId() && a == b;
}

QString describeValue(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("null");
    QString text;
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        // Only the first 64 bytes are shown, as hex pairs separated by spaces.
        text = QString::fromLatin1(value.toByteArray().left(64).toHex(' '));
        break;
    case QMetaType::Double:
        // Seventeen significant digits make two different doubles print differently; 0.1 shows as
        // 0.10000000000000001.
        text = QString::number(value.toDouble(), 'g', 17);
        break;
    case QMetaType::QDateTime:
        text = value.toDateTime().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(describeValue(item));
        text = QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
        break;
    }
    default:
        // Other types print as quoted text cut to 80 characters, with control codes escaped.
        text = QLatin1Char('\'') + printable(value.toString().left(80)) + QLatin1Char('\'');
        break;
    }
    // The type name comes first, so values with equal text but different types, which sameValue
    // rejects, are still told apart.
    return QStringLiteral("%1 %2").arg(QLatin1String(value.typeName()), text);
}

QString packetDifference(const DataPacket &a, const DataPacket &b)
{
    // Columns are checked first, so the rows below can be compared against a's columns alone.
    QString difference = columnsDifference(QStringLiteral("columns"), a.columns, b.columns);
    if (!difference.isEmpty())
        return difference;
    if (a.isDelta != b.isDelta || a.lcid != b.lcid || a.autoIncValue != b.autoIncValue)
        return QStringLiteral("delta %1 lcid %2 autoinc %3 / %4 %5 %6")
            .arg(a.isDelta)
            .arg(a.lcid)
            .arg(a.autoIncValue)
            .arg(b.isDelta)
            .arg(b.lcid)
            .arg(b.autoIncValue);
    if (a.primaryKey != b.primaryKey || a.defaultOrder != b.defaultOrder)
        return QStringLiteral("primary key '%1' default order '%2' / '%3' '%4'")
            .arg(listText(a.primaryKey), listText(a.defaultOrder), listText(b.primaryKey), listText(b.defaultOrder));
    if (a.changeLog != b.changeLog)
        return QStringLiteral("change log '%1' / '%2'").arg(listText(a.changeLog), listText(b.changeLog));
    difference = paramsDifference(QStringLiteral("params"), a.params, b.params);
    if (!difference.isEmpty())
        return difference;
    // Uses a's columns for both packets; by this point they are known to equal b's.
    return rowsDifference(QStringLiteral("rows"), a.columns, a.rows, b.rows);
}

} // namespace kgwfuzz
