#pragma once

#include <QString>

namespace kgw::ui {

// A text a pass writes to one of the window's panels (the work caption, the tables and record panels, the status
// bar), as the window shows it: in the window's language. The passes write them in English, like their log lines;
// a text of another form is shown as it came.
QString PassTextShown(const QString &text);

} // namespace kgw::ui
