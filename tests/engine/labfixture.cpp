#include "labfixture.h"

namespace kgwtest {

LabFixture::LabFixture(const QString &tag, int gatewayPort)
    : kovraName(tag + QStringLiteral("_k")), gatewayName(tag + QStringLiteral("_g")), m_gatewayPort(gatewayPort)
{
    folder.installConnectors();
    createKovraDatabase(kovraName);
    createGatewayDatabase(gatewayName, gatewayPort);
    writeSplitConfig(kovraName, 0, gatewayName, gatewayPort);
    m_kovra = std::make_unique<TestDb>(kovraName);
    m_gateway = std::make_unique<TestDb>(gatewayName, gatewayPort);
}

void LabFixture::reconnectGateway()
{
    m_gateway = std::make_unique<TestDb>(gatewayName, m_gatewayPort);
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
