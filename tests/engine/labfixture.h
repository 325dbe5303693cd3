#pragma once

// One end-to-end test's world: a program folder with the real connector libraries and a gwconfig.xml pointing at a
// fresh Kovra and a fresh gateway database (realistic tables, see labschema.h), and sessions on both for setting up
// and reading back.

#include "labschema.h"
#include "programfolder.h"
#include "testdb.h"

#include <memory>

namespace kgwtest {

class LabFixture {
public:
    // Databases `tag`_k and `tag`_g; `gatewayPort` and `kovraPort` put them on servers of the test's own.
    explicit LabFixture(const QString &tag, int gatewayPort = 0, int kovraPort = 0);

    TestDb &kovra() { return *m_kovra; }
    TestDb &gateway() { return *m_gateway; }
    // New sessions (after the server came back).
    void reconnectGateway();
    void reconnectKovra();

    // Rows of a select as "a|b|c" texts, NULL as "NULL".
    static QStringList rows(TestDb &db, const QString &sql);
    QString mappingStorePath() const { return folder.filePath(QStringLiteral("gwdata.data")); }

    ProgramFolder folder;
    const QString kovraName;
    const QString gatewayName;

private:
    int m_gatewayPort;
    int m_kovraPort;
    std::unique_ptr<TestDb> m_kovra;
    std::unique_ptr<TestDb> m_gateway;
};

} // namespace kgwtest
