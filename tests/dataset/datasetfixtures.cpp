/*
 * Helpers shared by the dataset tests. They locate the DataSnap fixture folder and list its files,
 * read whole files, fill a ClientDataSet with a fixed set of field types and rows, and render
 * fields and rows as lines of text. buildConnectorTypes fills the set that fieldSummary and
 * visibleRows then turn into string lists a test can compare. An empty result from the locating
 * functions means no fixtures are available.
 */
#include "datasetfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kgwtest {

// The first candidate that is an existing directory wins, with KGW_DATASNAP_FIXTURES ahead of the
// source tree; an unset variable gives an empty entry, which is skipped. If no candidate exists,
// the result is an empty string.
QString datasnapDir()
{
    const QString source = qEnvironmentVariable("KGW_SOURCE_DIR");
    const QStringList candidates = {
        qEnvironmentVariable("KGW_DATASNAP_FIXTURES"), source + QStringLiteral("/../shared/fixtures/datasnap"),
        source + QStringLiteral("/../../shared/fixtures/datasnap"), // from a worktree under /work/wt
    };
    for (const QString &dir : candidates) {
        if (!dir.isEmpty() && QFileInfo(dir).isDir())
            return QDir(dir).absolutePath();
    }
    return QString();
}

// Files only, sorted by name and given as full paths; the list is empty when no fixture folder is
// found.
QStringList datasnapFiles(const QStringList &patterns)
{
    const QString dir = datasnapDir();
    if (dir.isEmpty())
        return {};
    QStringList files;
    for (const QString &name : QDir(dir).entryList(patterns, QDir::Files, QDir::Name))
        files.append(dir + u'/' + name);
    return files;
}

QByteArray readFileBytes(const QString &path)
{
    // Returns an empty array when the file cannot be opened, the same result as for an empty file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void buildConnectorTypes(kgw::ClientDataSet &data)
{
    using kgw::FieldDef;
    using kgw::FieldType;
    auto def = [](const char *name, FieldType type, int size = 0, int decimals = 0) {
        FieldDef d;
        d.name = QString::fromLatin1(name);
        d.type = type;
        d.size = size;
        d.decimals = decimals;
        return d;
    };
    // The only key field, and the only required one.
    FieldDef id = def("id", FieldType::Integer);
    id.inKey = true;
    id.required = true;
    // Thirteen fields; rows set their values by name, so this order only affects the output of
    // fieldSummary and visibleRows.
    data.FieldDefs() = {
        id,
        def("small", FieldType::SmallInt),
        def("big", FieldType::LargeInt),
        def("ratio", FieldType::Float),
        def("amount", FieldType::FMTBcd, 12, 2),
        def("born", FieldType::Date),
        def("at", FieldType::Time),
        def("stamp", FieldType::DateTime),
        def("name", FieldType::WideString, 100),
        def("code", FieldType::WideString, 255),
        def("note", FieldType::WideMemo),
        def("picture", FieldType::Blob),
        def("ansi", FieldType::String, 50),
    };
    data.CreateDataSet();

    data.Append();
    data.FieldByName(QStringLiteral("id")).SetAsInteger(1);
    // The first and third rows hold the 16-bit extremes -32768 and 32767 in small; big holds 2^53
    // + 1 here and the 64-bit minimum in the third row.
    data.FieldByName(QStringLiteral("small")).SetAsInteger(-32768);
    data.FieldByName(QStringLiteral("big")).SetAsInteger(Q_INT64_C(9007199254740993));
    data.FieldByName(QStringLiteral("ratio")).SetAsFloat(0.1);
    data.FieldByName(QStringLiteral("amount")).SetAsString(QStringLiteral("-1234567890.25"));
    data.FieldByName(QStringLiteral("born")).SetAsDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    data.FieldByName(QStringLiteral("at")).SetAsVariant(QTime(23, 59, 59, 999));
    data.FieldByName(QStringLiteral("stamp")).SetAsDateTime(QDateTime(QDate(2026, 2, 28), QTime(7, 8, 9, 10)));
    // Characters that need escaping in XML, control characters, a backslash and a character
    // outside the Basic Multilingual Plane.
    data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("ครีเอตินิน \"<&>' \r\n\t\\ 😀"));
    data.FieldByName(QStringLiteral("code")).SetAsString(QString());
    data.FieldByName(QStringLiteral("note")).SetAsString(QStringLiteral("บรรทัดหนึ่ง\nline two"));
    // The explicit length of 7 keeps the leading zero byte; without it the array would end at that
    // byte.
    data.FieldByName(QStringLiteral("picture")).SetAsBytes(QByteArray("\x00\x01\xFF<>&", 7));
    data.FieldByName(QStringLiteral("ansi")).SetAsString(QStringLiteral("ผลแล็บ ok"));
    data.Post();

    data.Append(); // every value null but the key
    data.FieldByName(QStringLiteral("id")).SetAsInteger(2);
    data.Post();

    // The third row sets born and stamp from text, stamp in day-first form, and gives empty values
    // to the text and blob fields; at is left unset.
    data.Append();
    data.FieldByName(QStringLiteral("id")).SetAsInteger(3);
    data.FieldByName(QStringLiteral("small")).SetAsInteger(32767);
    data.FieldByName(QStringLiteral("big")).SetAsInteger(std::numeric_limits<qint64>::min());
    data.FieldByName(QStringLiteral("ratio")).SetAsFloat(-1.5e300);
    data.FieldByName(QStringLiteral("amount")).SetAsString(QStringLiteral("0.00"));
    data.FieldByName(QStringLiteral("born")).SetAsString(QStringLiteral("2024-02-29"));
    data.FieldByName(QStringLiteral("stamp")).SetAsString(QStringLiteral("31/12/9999 23:59:59"));
    data.FieldByName(QStringLiteral("name")).SetAsString(QString());
    data.FieldByName(QStringLiteral("note")).SetAsString(QString());
    data.FieldByName(QStringLiteral("picture")).SetAsBytes(QByteArray(""));
    data.FieldByName(QStringLiteral("ansi")).SetAsString(QString());
    data.Post();
    data.MergeChangeLog();
}

// One line per field, in field order; type is printed as its integer value, so renumbering
// FieldType changes every expected line.
QStringList fieldSummary(kgw::ClientDataSet &data)
{
    QStringList out;
    for (int i = 0; i < data.FieldCount(); ++i) {
        const kgw::FieldDef &d = data.Fields(i).Def();
        out.append(QStringLiteral("%1 type=%2 size=%3 dec=%4 req=%5 ro=%6 hid=%7 key=%8 sub=%9")
                       .arg(d.name)
                       .arg(int(d.type))
                       .arg(d.size)
                       .arg(d.decimals)
                       .arg(d.required)
                       .arg(d.readOnly)
                       .arg(d.hidden)
                       .arg(d.inKey)
                       .arg(d.subtype));
    }
    return out;
}

QStringList visibleRows(kgw::ClientDataSet &data, int doubleDigits)
{
    QStringList rows;
    // Rewinds to the first row and leaves the cursor past the last one.
    data.First();
    while (!data.Eof()) {
        QStringList values;
        for (int i = 0; i < data.FieldCount(); ++i) {
            kgw::Field f = data.Fields(i);
            // A null prints as <null>, which keeps it apart from an empty string, which prints as
            // nothing.
            if (f.IsNull()) {
                values.append(QStringLiteral("<null>"));
                continue;
            }
            // Bytes print as lowercase hex, and doubles with doubleDigits significant digits, so
            // 0.1 prints as 0.1 at 15 digits and as 0.10000000000000001 at 17. Times and
            // date-times print as ISO 8601 with milliseconds, and every other value through
            // QVariant::toString.
            const QVariant v = f.AsVariant();
            if (v.typeId() == QMetaType::QByteArray)
                values.append(QString::fromLatin1(v.toByteArray().toHex()));
            else if (v.typeId() == QMetaType::Double)
                values.append(QString::number(v.toDouble(), 'g', doubleDigits));
            else if (v.typeId() == QMetaType::QDateTime)
                values.append(v.toDateTime().toString(Qt::ISODateWithMs));
            else if (v.typeId() == QMetaType::QTime)
                values.append(v.toTime().toString(Qt::ISODateWithMs));
            else
                values.append(v.toString());
        }
        rows.append(values.join(u'|'));
        data.Next();
    }
    return rows;
}

} // namespace kgwtest
