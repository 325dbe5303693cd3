#pragma once

#include "dataset/clientdataset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The real packets written by the platform, kept beside the project (never copied into it).
namespace kgwtest {

// The folder of the shared packets, or an empty string when it is not there.
QString datasnapDir();
QStringList datasnapFiles(const QStringList &patterns = {QStringLiteral("*.cds"), QStringLiteral("*.xml")});
QByteArray readFileBytes(const QString &path);

// A dataset with one field of every kind the connectors produce, and a few rows that use them.
void buildConnectorTypes(kgw::ClientDataSet &data);

// The visible rows as text, one line per row, values by kind (for comparing two datasets).
QStringList visibleRows(kgw::ClientDataSet &data, int doubleDigits = 17);
QStringList fieldSummary(kgw::ClientDataSet &data);

} // namespace kgwtest
