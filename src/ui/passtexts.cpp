#include "passtexts.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace kgw::ui {

namespace {

// Each form the passes write, with its English text as the translation's source: without a translation the text
// comes back exactly as the pass wrote it.
struct PassTextForm {
    QRegularExpression pattern;
    const char *source;
};

const PassTextForm Forms[] = {
    {QRegularExpression(QStringLiteral("^Working process \\((\\d+)\\)$")),
     QT_TRANSLATE_NOOP("PassTexts", "Working process (%1)")},
    {QRegularExpression(QStringLiteral("^ \\((.*)\\) (\\d+) of (\\d+) Tables$")),
     QT_TRANSLATE_NOOP("PassTexts", " (%1) %2 of %3 Tables")},
    {QRegularExpression(QStringLiteral("^  (\\S+) / (\\S+) records$")),
     QT_TRANSLATE_NOOP("PassTexts", "  %1 / %2 records")},
    {QRegularExpression(QStringLiteral("^Data file\\.\\. (.*)$")), QT_TRANSLATE_NOOP("PassTexts", "Data file.. %1")},
};

} // namespace

QString PassTextShown(const QString &text)
{
    for (const PassTextForm &form : Forms) {
        const QRegularExpressionMatch match = form.pattern.match(text);
        if (!match.hasMatch())
            continue;
        const QString shown = QCoreApplication::translate("PassTexts", form.source);
        // All at once, so that a table name holding "%2" stays as it is.
        switch (match.lastCapturedIndex()) {
        case 1:
            return shown.arg(match.captured(1));
        case 2:
            return shown.arg(match.captured(1), match.captured(2));
        default:
            return shown.arg(match.captured(1), match.captured(2), match.captured(3));
        }
    }
    return text;
}

} // namespace kgw::ui
