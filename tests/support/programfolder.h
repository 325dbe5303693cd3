#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kgwtest {

// A temporary program folder: KOVRAGW_HOME points at it while the object lives, so gwconfig.xml, gwdata.data, the
// connector libraries and logs/ of the code under test are the test's own.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Writes gwconfig.xml in the layout the connection tests read, pointing both sections at a server on
    // 127.0.0.1:`port` (the harness server when 0) as root/580927.
    void writeConfig(const QString &kovraDatabase, const QString &gatewayDatabase, int port = 0,
                     const QString &password = QStringLiteral("580927")) const;

    // Adds (or replaces) an optional child element of Configuration in gwconfig.xml, e.g. MAX_ATTEMPTS.
    void setConfigurationOption(const QString &element, const QString &value) const;

    // Links the three connector libraries of the build (KGW_BIN_DIR) into the folder; `only` limits it to one name.
    void installConnectors(const QString &only = QString()) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousHome;
    bool m_hadHome = false;
};

} // namespace kgwtest
