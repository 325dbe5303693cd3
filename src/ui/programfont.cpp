/*
 * Builds the program's fonts: the requested family, then Tahoma, Loma and Garuda as fallbacks, at
 * the given point size and weight.
 */
#include "programfont.h"

#include <QStringList>

namespace kgw::ui {

QFont programFont(qreal pointSize, bool bold)
{
    return programFont(QStringLiteral("Tahoma"), pointSize, bold);
}

QFont programFont(const QString &family, qreal pointSize, bool bold)
{
    QFont font;
    font.setFamilies({family, QStringLiteral("Tahoma"), QStringLiteral("Loma"), QStringLiteral("Garuda")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace kgw::ui
