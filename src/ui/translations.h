#pragma once

#include <QString>

class QCoreApplication;

namespace kgw::ui {

// The window's language: "th" or "en". KOVRAGW_LANG=en|th chooses one; otherwise a Thai system locale (LANG,
// LC_ALL, LC_MESSAGES, LANGUAGE) gives Thai and any other English. Only what the window shows is translated: log
// lines, SQL and everything written to files or databases stay in English.
QString ChosenLanguage();

// The compiled translation of `language` for a program whose executable lies in `executableFolder`: in
// translations/ beside it (a build tree), else in ../share/kovragw/translations (an installation). Empty when there is
// none.
QString TranslationFile(const QString &language, const QString &executableFolder);

// Installs the translation of the chosen language into `app` (nothing for English). A Thai translation that cannot be
// found or read is reported on stderr, and the window shows English.
void InstallTranslations(QCoreApplication &app);

} // namespace kgw::ui
