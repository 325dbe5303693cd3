#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace kgw::ui {

// Sets key elements of one section of gwconfig.xml in the layout the connection tests read (child elements of
// KovraConfig / GatewayConfig), so what the configuration dialog saves is also what the program connects with.
// Sections and keys are matched ignoring case, as the tests read them; missing ones are appended; every other
// element and attribute is kept. The file is replaced atomically. Throws std::runtime_error naming the file.
void writeConnectionElements(const QString &path, const QString &section,
                             const QList<QPair<QString, QString>> &keyValues);

// Rewrites the file unchanged in content but with every double quote in a value escaped, after a writer that leaves
// them raw (the settings store), so the connection tests keep reading the values they read before.
void rewriteReadable(const QString &path);

} // namespace kgw::ui
