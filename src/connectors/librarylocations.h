#pragma once

// Where a connector library is looked for, in this order:
//   1. the program folder: a copy the operator put there is the one meant;
//   2. ../lib/kovragw beside the executable's folder: where an installed package keeps the libraries
//      (/usr/bin/kovragw-ctl -> /usr/lib/kovragw);
//   3. the executable's own folder: a build tree or an unpacked archive, where everything lies side by side.
// A folder that appears twice (the program folder is the executable's when KOVRAGW_HOME is not set) is tried once.

#include <QString>
#include <QStringList>

namespace kgw {

// The candidate paths of `fileName` ("kovracon.so"), in the order above.
QStringList connectorLibraryCandidates(const QString &fileName);

struct LibraryLocation {
    QString path;      // the first candidate that exists; empty when none does
    QStringList tried; // every candidate, for the message when none exists
};

LibraryLocation locateConnectorLibrary(const QString &fileName);

} // namespace kgw
