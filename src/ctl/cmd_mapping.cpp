/*
 * Handles the mapping command group. A "--file F" option is taken out of the words wherever it
 * stands, the first remaining word picks export, import or check, and the rest must fit that
 * action. Export writes the mapping store's JSON to stdout as raw bytes, and import reads JSON
 * given inline, from a file or from standard input. Check prints its findings and exits 1 on any
 * error.
 */
#include "commands.h"
#include "output.h"

#include "config/error.h"
#include "engine/tools/mappingcheck.h"
#include "mapping/mappingjson.h"

#include <QJsonDocument>

#include <QFile>

#include <cstdio>

namespace kgw::ctl {

namespace {

// Splits off "--file F"; returns false on a malformed option.
bool takeFileOption(QStringList &args, QString &file)
{
    // For example, "import m.json --file a.data" leaves file "a.data" and the words "import
    // m.json". A "--file" as the last word, or given twice, returns false.
    const qsizetype at = args.indexOf(QStringLiteral("--file"));
    if (at < 0)
        return true;
    if (at + 1 >= args.size())
        return false;
    file = args.at(at + 1);
    args.remove(at, 2);
    return !args.contains(QStringLiteral("--file"));
}

// The JSON argument: a file name, "-" for standard input, or the JSON text itself when it starts with "{".
QByteArray readJsonArgument(const QString &argument)
{
    // Leading whitespace is ignored for the inline test, but the untrimmed text is passed on.
    if (argument.trimmed().startsWith(QLatin1Char('{')))
        return argument.toUtf8();
    QFile in;
    bool opened = false;
    if (argument == QLatin1String("-")) {
        opened = in.open(stdin, QIODevice::ReadOnly);
    } else {
        in.setFileName(argument);
        opened = in.open(QIODevice::ReadOnly);
    }
    if (!opened)
        throw Error(QStringLiteral("cannot read '%1': %2").arg(argument, in.errorString()));
    return in.readAll();
}

// mapping check [--json]: one line per finding (or the JSON form); 1 when any is an error.
int checkMappings(bool json)
{
    const MappingCheck check = CheckMappings();
    if (json) {
        printOut(QString::fromUtf8(QJsonDocument(check.toJson()).toJson(QJsonDocument::Indented)).trimmed());
    } else {
        for (const MappingFinding &finding : check.findings)
            printOut(finding.line());
        // The summary goes to stderr, so stdout holds only the findings or the JSON.
        printErr(QStringLiteral("%1 active table mappings checked: %2 findings")
                     .arg(check.mappingsChecked)
                     .arg(check.findings.size()));
    }
    return check.hasErrors() ? 1 : 0;
}

} // namespace

int runMapping(const QStringList &arguments)
{
    QStringList args = arguments;
    QString file;
    if (!takeFileOption(args, file))
        return usageError(QStringLiteral("'--file' needs one file name"));
    const QString action = args.isEmpty() ? QString() : args.takeFirst();

    if (action == QLatin1String("export") && args.isEmpty()) {
        const QByteArray json = ExportMappingFile(file);
        // The bytes are written as they are, and unlike printOut no newline is added.
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (action == QLatin1String("import") && args.size() == 1) {
        ImportMappingFile(readJsonArgument(args.first()), file);
        return 0;
    }
    // CheckMappings takes no file, so "--file" together with check is a usage error. "--json" is
    // check's only option.
    if (action == QLatin1String("check") && file.isEmpty() &&
        (args.isEmpty() || args == QStringList{QStringLiteral("--json")}))
        return checkMappings(!args.isEmpty());
    return usageError(
        QStringLiteral("usage: mapping export [--file F] | mapping import JSON [--file F] | mapping check [--json]"));
}

} // namespace kgw::ctl
