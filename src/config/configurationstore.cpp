/*
 * Reads the two connections of gwconfig.xml for the configuration dialog and writes the operator's
 * changes back. The constructor reads the bytes once and parses them twice: with the program's
 * reader for the child elements, and with XmlTextEdit for the settings store's attributes.
 * readEntry takes each key from its element, else from the attribute, else from a default. save()
 * diffs the caller's entries against m_kovra and m_gateway, the entries last read or saved. It
 * edits the freshly read bytes in place and re-parses the result to check that every written
 * element reads back. Only then does it replace the file, keeping a backup, and adopt the entries
 * as the new baseline for the next save.
 */
#include "configurationstore.h"

#include "configfile.h"
#include "configfilesave.h"
#include "passwordfile.h"
#include "xmltextedit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace kgw {

namespace {

// Key names shared by the child elements and the attributes; PORT, PASSWORD_FILE and the SSL keys
// are only ever read, never added as attributes.
const QString Address = QStringLiteral("ADDRESS");
const QString HostName = QStringLiteral("HOSTNAME");
const QString User = QStringLiteral("USER");
const QString Password = QStringLiteral("PASSWORD");
const QString Database = QStringLiteral("DATABASE");
const QString Day = QStringLiteral("TRACKDATE_DD");
const QString Month = QStringLiteral("TRACKDATE_MM");
const QString Year = QStringLiteral("TRACKDATE_YYYY");
const QString Port = QStringLiteral("PORT");
const QString PasswordFile = QStringLiteral("PASSWORD_FILE");
const QString SslModeKey = QStringLiteral("SSL_MODE");
const QString SslCa = QStringLiteral("SSL_CA");
const QString SslCert = QStringLiteral("SSL_CERT");
const QString SslKey = QStringLiteral("SSL_KEY");

// The settings store's section of a connection (the child elements live in ConfigSectionName's).
QString attributeSection(ConfigSection section)
{
    // Gateway's attributes live under ExtConfig, while its child elements live under
    // GatewayConfig.
    return section == ConfigSection::Kovra ? QStringLiteral("KovraConfig") : QStringLiteral("ExtConfig");
}

// One value to write under `key`, with the dialog field it came from, used to name it when refused
// or failing read-back.
struct KeyValue {
    QString key;
    QString value;
    ConnectionField field;
    bool optional = false; // an element the program reads only when present: not added while it is empty
};

// An entry's keys of both layouts, in the file's order of keys. A password read from PASSWORD_FILE is not among them:
// it must not end up in the file it was kept out of.
QList<KeyValue> keyValues(const ConnectionEntry &entry)
{
    // The order matters: Password must stay at index 2 for removeAt below, and save() pairs two of
    // these lists index by index. The date is split into zero-padded parts, so 5 March 2013 gives
    // "05", "03" and "2013".
    QList<KeyValue> values{
        {Address, entry.server, ConnectionField::Server},
        {User, entry.user, ConnectionField::User},
        {Password, entry.password, ConnectionField::Password},
        {Database, entry.database, ConnectionField::Database},
        {Day, entry.trackDate.toString(u"dd"), ConnectionField::TrackDate},
        {Month, entry.trackDate.toString(u"MM"), ConnectionField::TrackDate},
        {Year, entry.trackDate.toString(u"yyyy"), ConnectionField::TrackDate},
    };
    // Both lists that save() compares decide this from the same passwordFile, so they keep equal
    // lengths.
    if (!entry.passwordFile.isEmpty())
        values.removeAt(2);
    return values;
}

// The keys only the child elements have.
QList<KeyValue> elementOnlyValues(const ConnectionEntry &entry)
{
    // Each of these is optional: an unchanged one is never added to a file that lacks it.
    return {
        {SslModeKey, SslModeName(entry.sslMode), ConnectionField::SslMode, true},
        {SslCa, entry.sslCa, ConnectionField::SslCa, true},
        {SslCert, entry.sslCert, ConnectionField::SslCert, true},
        {SslKey, entry.sslKey, ConnectionField::SslKey, true},
    };
}

// The operator reads these in the configuration dialog, in the window's language.
QString shown(const char *text)
{
    // The QT_TRANSLATE_NOOP marks below only register the texts for translation; the lookup
    // happens here, at run time.
    return QCoreApplication::translate("ConfigurationStore", text);
}

QString fieldName(ConnectionField field)
{
    switch (field) {
    case ConnectionField::Server:
        return shown(QT_TRANSLATE_NOOP("ConfigurationStore", "server name"));
    case ConnectionField::Database:
        return shown(QT_TRANSLATE_NOOP("ConfigurationStore", "database name"));
    case ConnectionField::User:
        return shown(QT_TRANSLATE_NOOP("ConfigurationStore", "user name"));
    case ConnectionField::Password:
        return shown(QT_TRANSLATE_NOOP("ConfigurationStore", "password"));
    case ConnectionField::TrackDate:
        return shown(QT_TRANSLATE_NOOP("ConfigurationStore", "track date"));
    case ConnectionField::SslMode:
        return shown(QT_TRANSLATE_NOOP("ConfigurationStore", "SSL mode"));
    case ConnectionField::SslCa:
        return shown(QT_TRANSLATE_NOOP("ConfigurationStore", "SSL CA file"));
    case ConnectionField::SslCert:
        return shown(QT_TRANSLATE_NOOP("ConfigurationStore", "SSL certificate file"));
    case ConnectionField::SslKey:
        return shown(QT_TRANSLATE_NOOP("ConfigurationStore", "SSL key file"));
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

// Refuses what must not go into the file at `path` as the operator typed it.
void checkFit(const QString &path, ConfigSection section, const KeyValue &item)
{
    // Names the element in messages, for example "KovraConfig/USER".
    const QString element = ConfigSectionName(section) + QLatin1Char('/') + item.key;
    const QString what = shown(QT_TRANSLATE_NOOP("ConfigurationStore", "The %1 of the %2 connection"))
                             .arg(fieldName(item.field), DatabaseName(section));
    // Only these three fields are refused for leading or trailing blanks; server and date parts
    // are checked for control characters only.
    const bool blankMatters = item.field == ConnectionField::User || item.field == ConnectionField::Password ||
                              item.field == ConnectionField::Database;
    // A value that trims differently is not empty, so at(0) exists. If its first character is not
    // a blank the last one is: " root" begins with a blank, "root " ends with one.
    if (blankMatters && item.value.trimmed() != item.value) {
        const bool atStart = item.value.at(0).isSpace();
        throw ConfigValueRefused(
            section, item.field,
            what +
                (atStart ? shown(QT_TRANSLATE_NOOP("ConfigurationStore", " begins with a blank. "))
                         : shown(QT_TRANSLATE_NOOP("ConfigurationStore", " ends with a blank. "))) +
                shown(QT_TRANSLATE_NOOP("ConfigurationStore",
                                        "A user name, password or database name may not begin or end with a blank: "
                                        "it cannot be seen in the box, it is nearly always typed or pasted by "
                                        "mistake, and older versions of the program drop a leading blank when they "
                                        "read the file. Remove it and press OK again.")),
            path, element);
    }
    // Below 0x20 covers tab, line feed and carriage return; 0x7F is DEL.
    for (const QChar c : item.value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            throw ConfigValueRefused(
                section, item.field,
                what + shown(QT_TRANSLATE_NOOP("ConfigurationStore", " holds a line break or another control "
                                                                     "character, which the configuration file cannot "
                                                                     "keep.")),
                path, element);
    }
}

// Turns a missing section into false instead of the reader's exception, so a file without a
// section reads as defaults.
bool hasElement(const ConfigFileReader &program, ConfigSection section, const QString &key)
{
    try {
        return program.find(section, key) != nullptr;
    } catch (const ConfigError &) {
        return false; // no such section
    }
}

ConnectionEntry readEntry(const ConfigFileReader &program, const std::optional<XmlTextEdit> &store,
                          ConfigSection section)
{
    // The element wins whenever it exists, even with empty text. The attribute is used only when
    // the element is absent and the attributes could be parsed. Otherwise the fallback is used.
    const auto value = [&](const QString &key, const QString &fallback) -> QString {
        if (hasElement(program, section, key))
            return program.find(section, key)->Text;
        if (store)
            return store->attribute(attributeSection(section), key).value_or(fallback);
        return fallback;
    };
    ConnectionEntry entry;
    entry.server = value(Address, QString());
    entry.database = value(Database, QString());
    entry.user = value(User, QStringLiteral("root"));
    entry.password = value(Password, QStringLiteral("580927"));
    // Text that is not a whole number counts as 0, which makes the date invalid below.
    const auto number = [&](const QString &key) {
        bool ok = false;
        const int result = value(key, QString()).trimmed().toInt(&ok, 10);
        return ok ? result : 0;
    };
    const int year = number(Year);
    entry.trackDate = QDate(year, number(Month), number(Day));
    // For example, TRACKDATE_MM "13", or any part missing from both layouts, gives the fallback
    // date. Years outside 1–9999 are refused even where QDate would accept them.
    if (year < 1 || year > 9999 || !entry.trackDate.isValid())
        entry.trackDate = ConfigurationStore::fallbackTrackDate();
    bool portOk = false;
    const int port = value(Port, QString()).trimmed().toInt(&portOk, 10);
    // A missing, non-numeric or out-of-range port gives 3306; for example "70000" does. PORT is
    // never written back.
    entry.port = portOk && port >= 1 && port <= 65535 ? port : 3306;
    // The optional elements of the program's layout; the settings store's attributes have no such keys.
    const auto element = [&](const QString &key) {
        // These keys come from child elements only, trimmed; an absent element reads as empty.
        return hasElement(program, section, key) ? program.find(section, key)->Text.trimmed() : QString();
    };
    entry.passwordFile = element(PasswordFile);
    // With a password file named, any PASSWORD element or attribute is ignored, so it can never be
    // shown or written back.
    if (!entry.passwordFile.isEmpty())
        entry.password.clear();
    // Text that is not a known mode reads as Unset.
    entry.sslMode = ParseSslMode(element(SslModeKey)).value_or(SslMode::Unset);
    entry.sslCa = element(SslCa);
    entry.sslCert = element(SslCert);
    entry.sslKey = element(SslKey);
    return entry;
}

} // namespace

ConnectionSettings ConnectionSettingsOf(ConfigSection section, const ConnectionEntry &entry)
{
    ConnectionSettings settings;
    settings.section = section;
    settings.address = entry.server;
    settings.user = entry.user;
    settings.database = entry.database;
    settings.port = entry.port;
    settings.password = entry.password;
    // The element path only names PASSWORD_FILE in the messages of the two calls, which may throw.
    if (!entry.passwordFile.isEmpty()) {
        const QString element = ConfigSectionName(section) + QStringLiteral("/PASSWORD_FILE");
        settings.passwordFile = LocatePasswordFile(entry.passwordFile, element);
        settings.password = ReadPasswordFile(settings.passwordFile, element);
    }
    settings.tls = ResolveTlsSettings(section, entry.sslMode, entry.sslCa, entry.sslCert, entry.sslKey,
                                      QStringLiteral("the %1 connection").arg(DatabaseName(section)));
    return settings;
}

ConfigurationStore::ConfigurationStore(const QString &path) : m_path(path)
{
    // One read feeds both parsers, so elements and attributes come from the same bytes.
    const QByteArray bytes = currentBytes();
    const ConfigFileReader program(m_path, bytes);
    // The attributes only stand in for missing elements; a file that is not well-formed still shows its elements,
    // and a save then says what is wrong with it.
    std::optional<XmlTextEdit> store;
    try {
        store.emplace(bytes, m_path);
    } catch (const ConfigError &e) {
        // The store stays empty, so readEntry falls back to defaults instead of attributes; the
        // message is kept for layoutProblem().
        m_layoutProblem = e.message();
    }
    m_kovra = readEntry(program, store, ConfigSection::Kovra);
    m_gateway = readEntry(program, store, ConfigSection::Gateway);
}

QByteArray ConfigurationStore::currentBytes() const
{
    return ReadConfigBytes(m_path);
}

ConnectionEntry ConfigurationStore::entry(ConfigSection section) const
{
    return section == ConfigSection::Kovra ? m_kovra : m_gateway;
}

// The bytes are read afresh rather than taken from construction, so edits made to the file
// meanwhile survive wherever this save does not touch them. The diff itself is against the stored
// entries.
bool ConfigurationStore::save(const ConnectionEntry &kovra, const ConnectionEntry &gateway)
{
    const QByteArray before = currentBytes();
    const ConfigFileReader program(m_path, before);
    XmlTextEdit edit(before, m_path);
    struct Written {
        ConfigSection section;
        KeyValue item;
    };
    QList<Written> written;
    const std::pair<ConfigSection, const ConnectionEntry *> wanted[] = {{ConfigSection::Kovra, &kovra},
                                                                        {ConfigSection::Gateway, &gateway}};
    for (const auto &[section, given] : wanted) {
        // Where the password comes from is the file's to say, not the caller's.
        ConnectionEntry withPasswordFile = *given;
        // The stored passwordFile replaces the caller's, and a password is then dropped, so the
        // caller can neither add nor remove PASSWORD_FILE.
        withPasswordFile.passwordFile = this->entry(section).passwordFile;
        if (!withPasswordFile.passwordFile.isEmpty())
            withPasswordFile.password.clear();
        const ConnectionEntry *entry = &withPasswordFile;
        // `shown` and `values` come from the same builders, with equal passwordFile, so index i
        // names the same key in both.
        const QList<KeyValue> shown = keyValues(this->entry(section)) + elementOnlyValues(this->entry(section));
        const QList<KeyValue> values = keyValues(*entry) + elementOnlyValues(*entry);
        bool changed = false;
        for (int i = 0; i < values.size(); ++i)
            changed = changed || values[i].value != shown[i].value;
        // An unchanged connection is skipped whole: neither its elements nor its attributes are
        // touched.
        if (!changed)
            continue;
        const bool dateChanged = entry->trackDate != this->entry(section).trackDate;
        for (int i = 0; i < values.size(); ++i) {
            const KeyValue &item = values[i];
            // The three parts of the date go together: the one shown may stand in for a date the file lacks.
            const bool itemChanged =
                item.field == ConnectionField::TrackDate ? dateChanged : item.value != shown[i].value;
            // An unchanged value is still written when it is required and its element is missing.
            // This fills in a value that was shown from an attribute or a default.
            if (!itemChanged && (item.optional || hasElement(program, section, item.key)))
                continue;
            // A refusal throws before any byte is written; edits already made exist only in
            // `edit`.
            checkFit(m_path, section, item);
            edit.setElementText(ConfigSectionName(section), item.key, item.value);
            written.append({section, item});
        }
        QList<KeyValue> attributes = keyValues(*entry);
        // HOSTNAME follows ADDRESS among the attributes and is refreshed from MakerHostName; the
        // SSL keys are never attributes.
        attributes.insert(1, {HostName, MakerHostName(), ConnectionField::Server});
        for (const KeyValue &item : attributes) {
            // An attribute that is absent compares unequal and is added; one already equal is left
            // alone, so its bytes stay as they were.
            if (edit.attribute(attributeSection(section), item.key) != item.value)
                edit.setAttribute(attributeSection(section), item.key, item.value);
        }
    }

    const QByteArray after = edit.bytes();
    // What was written must be what the program reads: anything its reader takes otherwise is refused here.
    const ConfigFileReader check(m_path, after);
    // Any written element that is missing or reads back different text throws before
    // SaveConfigFile, so the file stays as it was.
    for (const Written &done : std::as_const(written)) {
        if (!hasElement(check, done.section, done.item.key) ||
            check.find(done.section, done.item.key)->Text != done.item.value)
            throw ConfigError(shown(QT_TRANSLATE_NOOP("ConfigurationStore", "The %1 of the %2 connection would not "
                                                                            "read back from \"%3\" as entered; "
                                                                            "nothing was saved."))
                                  .arg(fieldName(done.item.field), DatabaseName(done.section), m_path),
                              m_path, ConfigSectionName(done.section) + QLatin1Char('/') + done.item.key);
    }
    // Edits that leave the bytes identical write nothing, and no backup either.
    const bool wrote = after != before;
    if (wrote)
        SaveConfigFile(m_path, after, true);
    // The baseline is updated even when nothing was written. Port and passwordFile stay as read
    // from the file, since neither is taken from the caller.
    for (const auto &[section, entry] : wanted) {
        ConnectionEntry &kept = section == ConfigSection::Kovra ? m_kovra : m_gateway;
        const int port = kept.port;
        const QString passwordFile = kept.passwordFile;
        kept = *entry;
        kept.port = port;
        kept.passwordFile = passwordFile;
        if (!passwordFile.isEmpty())
            kept.password.clear();
    }
    return wrote;
}

} // namespace kgw
