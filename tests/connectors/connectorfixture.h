#pragma once

// A program folder with the real connector libraries and a gwconfig.xml whose two sections point at fresh databases
// of the harness server.

#include "programfolder.h"
#include "testdb.h"

#include <memory>

class ConnectorFixture {
public:
    // Creates (or recreates) `kovra` and `gateway` on the harness server with the given character set.
    ConnectorFixture(const QString &kovra, const QString &gateway, const QString &charset = QStringLiteral("tis620"))
    {
        kgwtest::TestDb setup;
        setup.recreateDatabase(gateway, charset);
        setup.recreateDatabase(kovra, charset);
        folder.writeConfig(kovra, gateway);
        folder.installConnectors();
        kovraDb = std::make_unique<kgwtest::TestDb>(kovra);
        gatewayDb = std::make_unique<kgwtest::TestDb>(gateway);
    }

    kgwtest::ProgramFolder folder;
    std::unique_ptr<kgwtest::TestDb> kovraDb;
    std::unique_ptr<kgwtest::TestDb> gatewayDb;
};
