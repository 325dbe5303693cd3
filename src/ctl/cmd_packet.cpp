// kovragw-ctl packet dump|xml|convert: look at and rewrite data packets without the window.

#include "commands.h"
#include "output.h"

#include "config/error.h"
#include "dataset/clientdataset.h"
#include "dataset/datapacket.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <cstdio>

namespace kgw::ctl {

namespace {

// The whole file is read into memory. A failure to open it throws with the path and Qt's reason.
QByteArray readInput(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    return file.readAll();
}

void writeOutput(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces OUT only on commit, so a failed write
    // leaves an existing OUT as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

QString jsonString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out + u'"';
}

QString jsonNumber(double v)
{
    // JSON has no NaN or infinity, so those become null. Seventeen significant digits let any
    // finite double read back unchanged.
    if (!std::isfinite(v))
        return QStringLiteral("null");
    return QString::number(v, 'g', 17);
}

QString rowsJson(ClientDataSet &data, const QString &indent);

QString valueJson(Field field)
{
    // Null is checked before the type, so a null field of any type prints as null.
    if (field.IsNull())
        return QStringLiteral("null");
    const QVariant v = field.AsVariant();
    switch (field.DataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Word:
        // Integer kinds go through qlonglong, so they print without a decimal point.
        return QString::number(v.toLongLong());
    case FieldType::Float:
    case FieldType::Currency:
        return jsonNumber(v.toDouble());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldType::Date:
        return jsonString(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case FieldType::Time:
        return jsonString(v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    case FieldType::DateTime:
        return jsonString(v.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")));
    case FieldType::Blob:
    case FieldType::Unknown:
        // Binary and unknown-type values are wrapped as an object with a base64 member, which
        // keeps them apart from text values.
        return QStringLiteral("{\"base64\":\"%1\"}").arg(QString::fromLatin1(v.toByteArray().toBase64()));
    case FieldType::DataSet: {
        // A nested dataset value is itself a packet. It is loaded into its own ClientDataSet and
        // printed as a compact array through rowsJson.
        ClientDataSet nested;
        nested.SetData(v.toByteArray());
        return rowsJson(nested, QString());
    }
    default: // texts, and BCD as its exact decimal text
        return jsonString(v.toString());
    }
}

QString rowsJson(ClientDataSet &data, const QString &indent)
{
    QStringList rows;
    // Walks from the first row to Eof, which leaves the cursor past the last row.
    data.First();
    while (!data.Eof()) {
        QStringList members;
        for (int i = 0; i < data.FieldCount(); ++i) {
            Field field = data.Fields(i);
            // ADT fields are left out here and in fieldsJson alike, so the row members and the
            // field list name the same columns.
            if (field.DataType() == FieldType::ADT)
                continue;
            members.append(jsonString(field.FieldName()) + u':' + valueJson(field));
        }
        rows.append(indent + u'{' + members.join(u',') + u'}');
        data.Next();
    }
    // With a non-empty indent each row gets its own line, so two rows with indent " " give "[\n
    // {...},\n {...}]". Without an indent the array stays on one line.
    if (rows.isEmpty())
        return QStringLiteral("[]");
    if (indent.isEmpty())
        return u'[' + rows.join(u',') + u']';
    return QStringLiteral("[\n") + rows.join(QStringLiteral(",\n")) + u']';
}

QString fieldsJson(const QList<PacketColumn> &columns)
{
    QStringList fields;
    for (const PacketColumn &c : columns) {
        if (c.def.type == FieldType::ADT)
            continue;
        // A size of zero or less is written as a null width, and an empty subtype as null.
        const QString width = c.def.size > 0 ? QString::number(c.def.size) : QStringLiteral("null");
        const QString subtype = c.def.subtype.isEmpty() ? QStringLiteral("null") : jsonString(c.def.subtype);
        fields.append(QStringLiteral("{\"name\":%1,\"type\":%2,\"width\":%3,\"key\":%4,\"subtype\":%5}")
                          .arg(jsonString(c.def.name), jsonString(xmlFieldType(c)), width,
                               c.def.inKey ? QStringLiteral("true") : QStringLiteral("false"), subtype));
    }
    return u'[' + fields.join(u',') + u']';
}

int dump(const QString &path)
{
    printOut(packetJson(readInput(path)));
    return 0;
}

} // namespace

QString packetJson(const QByteArray &bytes)
{
    // The bytes are parsed twice: readPacket supplies the column definitions and ClientDataSet
    // supplies the row values.
    const DataPacket packet = readPacket(bytes);
    ClientDataSet data;
    data.SetData(bytes);
    const QList<PacketColumn> columns(packet.columns.begin(), packet.columns.end());
    return QStringLiteral("{\"fields\":") + fieldsJson(columns) + QStringLiteral(",\n\"rows\":") +
           rowsJson(data, QStringLiteral(" ")) + u'}';
}

int runPacket(const QStringList &args)
{
    const QString sub = args.value(0);
    // "dump" prints the JSON from packetJson, and "xml" prints the XML form followed by a newline.
    if (sub == QLatin1String("dump") && args.size() == 2)
        return dump(args[1]);
    if (sub == QLatin1String("xml") && args.size() == 2) {
        const QByteArray xml = writeXmlPacket(readPacket(readInput(args[1])));
        std::fwrite(xml.constData(), 1, size_t(xml.size()), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    if (sub == QLatin1String("convert") && (args.size() == 3 || args.size() == 4)) {
        // A fourth word is accepted only as "--xml", which picks XML output. With three words the
        // output is binary.
        const bool xml = args.size() == 4;
        if (xml && args[3] != QLatin1String("--xml"))
            return usageError(QStringLiteral("unknown option '%1'").arg(args[3]));
        const DataPacket packet = readPacket(readInput(args[1]));
        writeOutput(args[2], xml ? writeXmlPacket(packet) : writeBinaryPacket(packet));
        return 0;
    }
    return usageError(QStringLiteral("usage: packet dump FILE | packet xml FILE | packet convert IN OUT [--xml]"));
}

} // namespace kgw::ctl
