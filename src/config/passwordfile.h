#pragma once

// A database password kept in a file of its own rather than in gwconfig.xml (which configuration management and
// backups copy): PASSWORD_FILE names it, and its first line is the password. Under systemd the file is usually a
// credential of the unit (LoadCredential=), which the service finds in $CREDENTIALS_DIRECTORY.

#include <QString>

namespace kgw {

// Where the file named `name` is: an absolute name as it stands; a relative one in $CREDENTIALS_DIRECTORY when it
// is there, otherwise in the program folder. `element` ("KovraConfig/PASSWORD_FILE") names the setting in messages.
// Throws ConfigError naming every place looked in when none holds the file.
QString LocatePasswordFile(const QString &name, const QString &element);

// The first line of the file at `path` (without its line end). Throws ConfigError naming the file and
// `element` when it cannot be read, when others than its owner may read it, or when that line is empty.
QString ReadPasswordFile(const QString &path, const QString &element);

} // namespace kgw
