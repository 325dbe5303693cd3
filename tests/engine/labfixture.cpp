/*
 * Builds the two-database world of an end-to-end test and keeps one session on each database. The
 * constructor installs the connectors, recreates both databases and writes the config naming them,
 * and only then opens the sessions. The reconnect methods replace a session, and rows flattens a
 * select's result for comparison.
 */
#include "labfixture.h"

namespace kgwtest {

LabFixture::LabFixture(const QString &tag, int gatewayPort, int kovraPort)
    : kovraName(tag + QStringLiteral("_k")), gatewayName(tag + QStringLiteral("_g")), m_gatewayPort(gatewayPort),
      m_kovraPort(kovraPort)
{
    folder.installConnectors();
    createKovraDatabase(kovraName, kovraPort);
    createGatewayDatabase(gatewayName, gatewayPort);
    writeSplitConfig(kovraName, kovraPort, gatewayName, gatewayPort);
    m_kovra = std::make_unique<TestDb>(kovraName, kovraPort);
    m_gateway = std::make_unique<TestDb>(gatewayName, gatewayPort);
}

void LabFixture::reconnectGateway()
{
    m_gateway = std::make_unique<TestDb>(gatewayName, m_gatewayPort);
}

void LabFixture::reconnectKovra()
{
    m_kovra = std::make_unique<TestDb>(kovraName, m_kovraPort);
}

QStringList LabFixture::rows(TestDb &db, const QString &sql)
{
    QStringList result;
    for (const QVariantList &row : db.query(sql)) {
        QStringList values;
        for (const QVariant &value : row)
            values << (value.isNull() ? QStringLiteral("NULL") : value.toString());
        result << values.join(QLatin1Char('|'));
    }
    return result;
}

} // namespace kgwtest
