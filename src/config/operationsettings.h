#pragma once

// The optional child elements of Configuration in gwconfig.xml that tune how the program runs (not where it
// connects): how often a tracking row may fail before it is parked, the status port, how long daily logs are kept.

#include <QString>
#include <QStringList>

namespace kgw {

struct OperationSettings {
    int maxAttempts = 10; // MAX_ATTEMPTS: counted failures before a tracking row is parked
    int statusPort = 0;   // STATUS_PORT: HTTP status on 127.0.0.1; 0 (absent) is off
    int logKeepDays = 90; // LOG_KEEP_DAYS: daily log files older than this are removed
    // One line for each element whose value could not be used (naming the element, the value and the file); its
    // default stands in its place.
    QStringList problems;
};

// Reads them from gwconfig.xml in the program folder; a missing file or element keeps the default, and so does a value
// that is not a whole number in its range (it is named in `problems`), so a setting never stops the passes. A file
// that is not readable XML throws, naming the file.
OperationSettings ReadOperationSettings();
OperationSettings ReadOperationSettings(const QString &path);

} // namespace kgw
