/*
 * Sends error-pane lines out on errorLineLogged and every other pane's lines on processLineLogged.
 */
#include "windowpasshost.h"

namespace kgw::ui {

void WindowPassHost::logLine(LogPane pane, const QString &line)
{
    if (pane == LogPane::Error)
        emit errorLineLogged(line);
    else
        emit processLineLogged(line);
}

} // namespace kgw::ui
