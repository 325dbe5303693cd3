// The window in Thai: every text the code marks for translation has a finished Thai translation that keeps the
// placeholders and the key of its source, the compiled translation is found where a build tree and an installation
// keep it, and the windows an operator opens show no English caption once it is installed.

#include "programfolder.h"
#include "ui/configurationform.h"
#include "ui/eventsdialog.h"
#include "ui/mainapplicationform.h"
#include "ui/mappingfieldsform.h"
#include "ui/mappingtablesform.h"
#include "ui/passtexts.h"
#include "ui/sqlpopupform.h"
#include "ui/translations.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

struct Message {
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty for a finished one
};

QList<Message> readTs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QList<Message> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            messages.append({context, {}, {}, {}});
        } else if (xml.name() == u"source") {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            messages.last().type = xml.attributes().value(QLatin1String("type")).toString();
            messages.last().translation = xml.readElementText();
        }
    }
    if (xml.hasError())
        qFatal("%s: %s", qPrintable(path), qPrintable(xml.errorString()));
    return messages;
}

QStringList placeholders(const QString &text)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%\\d")).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    found.sort();
    return found;
}

// The texts a window shows: its title, and the labels, buttons (with their tips), group boxes, tabs and visible column
// headings inside it. Reasons that come from the databases and libraries (the problem notes) are shown as they come.
QStringList shownTexts(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window) || widget->objectName().startsWith(u"lbProblem"))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text() << button->toolTip();
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            texts << group->title();
        if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        }
        auto *view = qobject_cast<QTableView *>(widget);
        if (view && view->model()) {
            for (int column = 0; column < view->model()->columnCount(); ++column) {
                if (!view->isColumnHidden(column))
                    texts << view->model()->headerData(column, Qt::Horizontal).toString();
            }
        }
    }
    return texts;
}

// English words left in a text. Names stay as they are: Kovra, the gateway, the product, and table, column and field
// names (with an underscore or a digit, in CamelCase like TransferType, or the track grids' field Track).
QStringList englishWords(const QString &text)
{
    // Names, and the abbreviations IT staff use as they are.
    static const QStringList names = {u"Kovra"_qs, u"Gateway"_qs, u"gateway"_qs, u"Gateways"_qs, u"Zorvik"_qs,
                                      u"LIS"_qs,   u"SQL"_qs,     u"JSON"_qs,    u"MySQL"_qs,    u"Track"_qs,
                                      u"SSL"_qs,   u"CA"_qs,      u"PEM"_qs,     u"TLS"_qs};
    QStringList words;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("[A-Za-z][A-Za-z0-9_]*")).globalMatch(text);
    while (it.hasNext()) {
        const QString word = it.next().captured();
        const bool identifier =
            word.contains(u'_') || word.contains(QRegularExpression(QStringLiteral("\\d"))) ||
            (word.size() >= 5 && word.contains(QRegularExpression(QStringLiteral("^[A-Z][a-z]+[A-Z]"))));
        if (word.size() > 1 && !identifier && !names.contains(word))
            words << word;
    }
    return words;
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    // lupdate on a copy of each .ts: a text in the code without a finished translation shows up unfinished, a text
    // no longer in the code as vanished. Placeholders and the key of a button must survive the translation.
    void everyTextHasAFinishedTranslation()
    {
        const QString lupdate = qEnvironmentVariable("KGW_LUPDATE");
        QVERIFY2(QFileInfo(lupdate).isExecutable(), "lupdate (qt6-l10n-tools) is needed");
        const QStringList sources = qEnvironmentVariable("KGW_TRANSLATED_SOURCES").split(u',', Qt::SkipEmptyParts);
        const QStringList tsFiles = qEnvironmentVariable("KGW_TS_FILES").split(u',', Qt::SkipEmptyParts);
        QVERIFY(!tsFiles.isEmpty());
        for (const QString &ts : tsFiles) {
            QTemporaryDir scratch;
            const QString copy = scratch.filePath(QFileInfo(ts).fileName());
            QVERIFY(QFile::copy(ts, copy));
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
            QProcess run;
            run.start(lupdate, QStringList{u"-silent"_qs, u"-locations"_qs, u"none"_qs} + sources +
                                   QStringList{u"-ts"_qs, copy});
            QVERIFY(run.waitForFinished(120000));
            QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());

            const QList<Message> messages = readTs(copy);
            QVERIFY(messages.size() > 100);
            QStringList faults;
            for (const Message &m : messages) {
                const QString where = m.context + u": \""_qs + m.source + u'"';
                if (!m.type.isEmpty() || m.translation.isEmpty())
                    faults << where + u" is "_qs + (m.type.isEmpty() ? u"untranslated"_qs : m.type);
                else if (placeholders(m.source) != placeholders(m.translation))
                    faults << where + u" loses or adds a placeholder"_qs;
                else if (QKeySequence::mnemonic(m.source).isEmpty() != QKeySequence::mnemonic(m.translation).isEmpty())
                    faults << where + u" loses or adds its key"_qs;
            }
            QVERIFY2(faults.isEmpty(), qPrintable(QFileInfo(ts).fileName() + u":\n"_qs + faults.join(u'\n')));
        }
    }

    void compiledTranslationIsFound()
    {
        const QString bin = qEnvironmentVariable("KGW_BIN_DIR");
        const QString built = kgw::ui::TranslationFile(u"th"_qs, bin);
        QCOMPARE(built, QDir::cleanPath(bin + u"/translations/kovragw_th.qm"_qs));
        QVERIFY(kgw::ui::TranslationFile(u"fr"_qs, bin).isEmpty());

        // An installation: the executable in bin/, the translations in share/kovragw/translations/.
        QTemporaryDir prefix;
        QVERIFY(QDir(prefix.path()).mkpath(u"bin"_qs));
        QVERIFY(QDir(prefix.path()).mkpath(u"share/kovragw/translations"_qs));
        const QString installed = prefix.filePath(u"share/kovragw/translations/kovragw_th.qm"_qs);
        QVERIFY(QFile::copy(built, installed));
        QCOMPARE(kgw::ui::TranslationFile(u"th"_qs, prefix.filePath(u"bin"_qs)), QDir::cleanPath(installed));
    }

    void languageChoice()
    {
        const QByteArray before = qgetenv("KOVRAGW_LANG");
        qunsetenv("KOVRAGW_LANG");
        const QString system = kgw::ui::ChosenLanguage();
        QVERIFY(system == u"th" || system == u"en");
        qputenv("KOVRAGW_LANG", "th");
        QCOMPARE(kgw::ui::ChosenLanguage(), u"th"_qs);
        qputenv("KOVRAGW_LANG", " EN ");
        QCOMPARE(kgw::ui::ChosenLanguage(), u"en"_qs);
        qputenv("KOVRAGW_LANG", "fr");
        QCOMPARE(kgw::ui::ChosenLanguage(), system);
        qputenv("KOVRAGW_LANG", before);
    }

    // The panels' texts a pass writes in English: shown as written without a translation, and in Thai with their
    // values (names, counts, paths) as they came.
    void passTextsKeepTheirValues()
    {
        const QStringList written = {u"Working process (12)"_qs, u" (lab_head --> lab_head) 1 of 3 Tables"_qs,
                                     u"  1,234 / 5,000 records"_qs, u"Data file.. /var/lib/kovragw/gwdata.data"_qs,
                                     u"something else"_qs};
        for (const QString &text : written)
            QCOMPARE(kgw::ui::PassTextShown(text), text);
        QTranslator thai;
        QVERIFY(thai.load(kgw::ui::TranslationFile(u"th"_qs, qEnvironmentVariable("KGW_BIN_DIR"))));
        QCoreApplication::installTranslator(&thai);
        const QStringList shown = {kgw::ui::PassTextShown(written[0]), kgw::ui::PassTextShown(written[1]),
                                   kgw::ui::PassTextShown(written[2]), kgw::ui::PassTextShown(written[3]),
                                   kgw::ui::PassTextShown(written[4])};
        QCoreApplication::removeTranslator(&thai);
        QCOMPARE(shown, (QStringList{u"การทำงาน (12)"_qs, u" (lab_head --> lab_head) ตารางที่ 1 จาก 3"_qs,
                                     u"  1,234 / 5,000 ระเบียน"_qs, u"แฟ้มข้อมูล.. /var/lib/kovragw/gwdata.data"_qs,
                                     u"something else"_qs}));
    }

    // With the Thai translation installed, the windows an operator opens show no English caption, button, tab or
    // column heading.
    void windowsShowNoEnglish()
    {
        kgwtest::ProgramFolder folder;
        folder.installConnectors();
        folder.writeConfig(u"none_k"_qs, u"none_g"_qs, 1); // nothing answers: the editors open read-only
        QTranslator thai;
        QVERIFY(thai.load(kgw::ui::TranslationFile(u"th"_qs, qEnvironmentVariable("KGW_BIN_DIR"))));
        QCoreApplication::installTranslator(&thai);

        kgw::ui::TFormMainApplication main;
        main.show();
        main.showStartupResult(true, false);
        kgw::ui::TformConfiguration configuration;
        configuration.show();
        kgw::ui::TEventsDialog events;
        events.show();
        kgw::ui::TformMappingTables tables;
        tables.show();
        kgw::ui::TformMappingFields fields;
        fields.setsrcTableName(u"lab_head"_qs);
        fields.settargetTablename(u"lab_head"_qs);
        fields.show();
        kgw::ui::TFormSQLPopUp sql;
        sql.show();
        QApplication::processEvents();

        QStringList english;
        int thaiTexts = 0;
        for (QWidget *window :
             std::initializer_list<QWidget *>{&main, &configuration, &events, &tables, &fields, &sql}) {
            for (const QString &text : shownTexts(window)) {
                if (text.contains(QRegularExpression(QStringLiteral("[\\x{0E00}-\\x{0E7F}]"))))
                    ++thaiTexts;
                if (!englishWords(text).isEmpty())
                    english << window->objectName() + u": \""_qs + text + u'"';
            }
        }
        QCoreApplication::removeTranslator(&thai);
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));
        QVERIFY(thaiTexts > 50);
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
