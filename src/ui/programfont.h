#pragma once

#include <QFont>
#include <QString>

namespace kgw::ui {

// Tahoma where it exists; otherwise Loma, its look-alike among the Thai fonts, so Thai text always has glyphs.
QFont programFont(qreal pointSize = 8, bool bold = false);
QFont programFont(const QString &family, qreal pointSize, bool bold);

} // namespace kgw::ui
