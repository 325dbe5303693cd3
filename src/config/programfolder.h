#pragma once

#include <QString>

namespace kgw {

// The folder that holds gwconfig.xml, gwdata.data, the connector libraries and logs/: $KOVRAGW_HOME when set,
// otherwise the folder of the running executable (never the working directory). Works without a QCoreApplication,
// so the connector libraries can call it too.
QString programFolder();
QString programFilePath(const QString &fileName);

// The folder of the running executable, also without a QCoreApplication.
QString executableFolder();

} // namespace kgw
