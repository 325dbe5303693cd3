/*
 * Chooses the window's language and installs its compiled Qt translation. KOVRAGW_LANG set to en
 * or th decides; any other non-empty value is reported on stderr, and the system's first UI
 * language decides instead. English installs nothing, since the texts are written in English; Thai
 * looks for kovragw_th.qm and falls back to English with a note on stderr.
 */
#include "translations.h"

#include "config/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace kgw::ui {

namespace {

// Qt's own buttons of message boxes and button boxes and the captions of its file dialog: Qt ships no Thai for them,
// so our translation carries these texts under Qt's own contexts.
[[maybe_unused]] const char *const QtTexts[] = {
    QT_TRANSLATE_NOOP("QPlatformTheme", "OK"),       QT_TRANSLATE_NOOP("QPlatformTheme", "Cancel"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Close"),    QT_TRANSLATE_NOOP("QPlatformTheme", "&Yes"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "&No"),      QT_TRANSLATE_NOOP("QFileDialog", "Look in:"),
    QT_TRANSLATE_NOOP("QFileDialog", "File &name:"), QT_TRANSLATE_NOOP("QFileDialog", "Files of type:"),
    QT_TRANSLATE_NOOP("QFileDialog", "&Open"),       QT_TRANSLATE_NOOP("QFileDialog", "&Save"),
};

const QString BaseName = QStringLiteral("kovragw_");

} // namespace

QString ChosenLanguage()
{
    // Trimmed and lower-cased, so " TH " selects Thai too.
    const QString forced = qEnvironmentVariable("KOVRAGW_LANG").trimmed().toLower();
    if (forced == u"th" || forced == u"en")
        return forced;
    if (!forced.isEmpty())
        std::fprintf(stderr, "KovraGW: KOVRAGW_LANG=%s is neither en nor th; the system's language is used\n",
                     qPrintable(forced));
    const QStringList languages = QLocale::system().uiLanguages();
    // Only the most preferred language counts: a list of en-US then th gives English, while th,
    // th-TH or th_TH first gives Thai.
    const bool thai = !languages.isEmpty() && (languages.first() == u"th" || languages.first().startsWith(u"th-") ||
                                               languages.first().startsWith(u"th_"));
    return thai ? QStringLiteral("th") : QStringLiteral("en");
}

QString TranslationFile(const QString &language, const QString &executableFolder)
{
    const QDir beside(executableFolder);
    const QString name = BaseName + language + QStringLiteral(".qm");
    // The build tree's folder is tried before the installed one; the first existing file wins, and
    // cleanPath folds the ../ out of the returned path.
    for (const QString &folder : {beside.filePath(QStringLiteral("translations")),
                                  beside.filePath(QStringLiteral("../share/kovragw/translations"))}) {
        const QString file = QDir(folder).filePath(name);
        if (QFileInfo(file).isFile())
            return QDir::cleanPath(file);
    }
    return QString();
}

void InstallTranslations(QCoreApplication &app)
{
    const QString language = ChosenLanguage();
    if (language == u"en")
        return; // the texts are English as written
    const QString file = TranslationFile(language, executableFolder());
    // Parented to the application, so an installed translator lives as long as the app; one that
    // fails to load is deleted at once.
    auto *translator = new QTranslator(&app);
    if (file.isEmpty() || !translator->load(file)) {
        std::fprintf(stderr, "KovraGW: no %s translation found beside %s; the window shows English\n",
                     qPrintable(language), qPrintable(QDir::toNativeSeparators(executableFolder())));
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}

} // namespace kgw::ui
