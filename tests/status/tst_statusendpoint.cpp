// The status endpoint of a running kovragw-ctl run, asked over real HTTP as a monitoring system would.

#include "ctlprocess.h"
#include "labfixture.h"
#include "mappingbuilder.h"
#include "statushttp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>

using namespace kgwtest;

namespace {

// Reads status["directions"][name]. A missing key at either level gives an empty object, so later
// lookups are undefined and toInt(-1) yields -1, which the checks reject.
QJsonObject direction(const QJsonObject &status, const char *name)
{
    return status.value(QStringLiteral("directions")).toObject().value(QLatin1String(name)).toObject();
}

// A run in the background, ended by SIGTERM as systemd ends it.
class Run {
public:
    // Starts kovragw-ctl from KGW_BIN_DIR with "run" and then args, and waits only for the start.
    // The run keeps going until terminate or the destructor.
    explicit Run(const QStringList &args)
    {
        m_process.start(QDir(qEnvironmentVariable("KGW_BIN_DIR")).filePath(QStringLiteral("kovragw-ctl")),
                        QStringList{QStringLiteral("run")} + args);
        m_process.waitForStarted();
    }
    // Each test declares its Run after its LabFixture, so the run is stopped before the fixture is
    // torn down, even when a check fails midway.
    ~Run() { terminate(); }
    // Returns true only for a normal exit with code 0. A run that has already ended reports how it
    // ended and sends no second SIGTERM, so the destructor's call after an explicit terminate
    // repeats the earlier result.
    bool terminate()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        kgwtest::signalProcess(m_process, SIGTERM);
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    // Called after terminate, so it returns everything the run wrote to stderr.
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
};

} // namespace

class TestStatusEndpoint : public QObject {
    Q_OBJECT

private slots:
    // Before the run starts, the fixture holds lab orders 1234 and 1235, the mapping store has
    // head and order mappings, and one ORDER-ENTRY event for 1234 is queued. A one-second interval
    // keeps the passes coming quickly.
    void valuesFollowThePasses()
    {
        LabFixture lab(QStringLiteral("status_e2e"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraLabOrder(lab.kovra(), {1235, QStringLiteral("D002"), {104}});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping(), labOrderMapping()});
        const quint16 port = freePort();
        // STATUS_PORT in gwconfig.xml is where the run opens its endpoint, so status(port) and
        // httpGet(port, ...) reach this run.
        lab.folder.setConfigurationOption(QStringLiteral("STATUS_PORT"), QString::number(port));

        Run run({QStringLiteral("--interval"), QStringLiteral("1")});
        // The first pass delivers the event; the counts are read after it.
        QTRY_VERIFY_WITH_TIMEOUT(direction(status(port), "kovra").value(QStringLiteral("delivered_since_start")) == 1 &&
                                     direction(status(port), "kovra").value(QStringLiteral("pending")) == 0,
                                 30000);
        // A fresh snapshot may already be several passes past the one the wait saw, so counters
        // that keep growing are checked with >=.
        QJsonObject first = status(port);
        QCOMPARE(first.value(QStringLiteral("version")).toString(), QStringLiteral(KGW_VERSION));
        QCOMPARE(first.value(QStringLiteral("program_folder")).toString(), lab.folder.path());
        QVERIFY(QDateTime::fromString(first.value(QStringLiteral("started")).toString(), Qt::ISODate).isValid());
        QVERIFY(first.value(QStringLiteral("passes")).toInt() >= 1);
        // Alone on its databases, the run holds their lease.
        QCOMPARE(first.value(QStringLiteral("role")).toString(), QStringLiteral("active"));
        QVERIFY2(first.value(QStringLiteral("holder"))
                     .toString()
                     .startsWith(QSysInfo::machineHostName() + QStringLiteral(" (pid ")),
                 qPrintable(first.value(QStringLiteral("holder")).toString()));
        const QJsonObject kovra = direction(first, "kovra");
        const QJsonObject lastPass = kovra.value(QStringLiteral("last_pass")).toObject();
        QCOMPARE(lastPass.value(QStringLiteral("outcome")).toString(), QStringLiteral("ok"));
        QVERIFY(lastPass.value(QStringLiteral("duration_seconds")).toDouble() >= 0);
        QVERIFY(QDateTime::fromString(lastPass.value(QStringLiteral("finished")).toString(), Qt::ISODate) >=
                QDateTime::fromString(lastPass.value(QStringLiteral("started")).toString(), Qt::ISODate));
        // toInt(-1) makes a missing field fail instead of defaulting to 0 and passing.
        QCOMPARE(kovra.value(QStringLiteral("failing")).toInt(-1), 0);
        QCOMPARE(kovra.value(QStringLiteral("parked")).toInt(-1), 0);
        // isNull holds only when the key is present with a JSON null; a missing key is undefined
        // and fails. The same holds for last_error and tls_version.
        QVERIFY(kovra.value(QStringLiteral("events_error")).isNull());
        QCOMPARE(direction(first, "gateway").value(QStringLiteral("pending")).toInt(-1), 0);
        const QJsonObject databases = first.value(QStringLiteral("databases")).toObject();
        for (const char *name : {"kovra", "gateway"}) {
            const QJsonObject database = databases.value(QLatin1String(name)).toObject();
            QCOMPARE(database.value(QStringLiteral("state")).toString(), QStringLiteral("up"));
            QVERIFY(database.value(QStringLiteral("last_error")).isNull());
            // Comparing with QJsonValue(false) fails on a missing key or a non-boolean value.
            QCOMPARE(database.value(QStringLiteral("encrypted")), QJsonValue(false));
            QVERIFY(database.value(QStringLiteral("tls_version")).isNull());
        }

        // A row that cannot be delivered and one that can: both show after the next passes.
        insertKovraEvent(lab.kovra(), 2, QStringLiteral("12A"), QStringLiteral("ORDER-ENTRY"));
        // Event 2 names order "12A" and is expected to fail, and event 3 names order 1235, which
        // exists. That gives delivered 2 (events 1 and 3) and failing 1 (event 2).
        insertKovraEvent(lab.kovra(), 3, QStringLiteral("1235"), QStringLiteral("ORDER-ENTRY"));
        QTRY_VERIFY_WITH_TIMEOUT(direction(status(port), "kovra").value(QStringLiteral("delivered_since_start")) == 2 &&
                                     direction(status(port), "kovra").value(QStringLiteral("failing")) == 1,
                                 30000);
        const QJsonObject later = direction(status(port), "kovra");
        // Checked with >= because the failure count is not pinned to a single attempt while
        // further passes run.
        QVERIFY(later.value(QStringLiteral("failures_since_start")).toInt() >= 1);
        QCOMPARE(later.value(QStringLiteral("pending")).toInt(-1), 0);

        // Whole lines are compared, so each metric must carry exactly the value the JSON showed,
        // for example kovragw_events_delivered_total for kovra must read 2.
        const HttpReply metrics = httpGet(port, "/metrics");
        QCOMPARE(metrics.status, 200);
        QVERIFY2(metrics.contentType.startsWith("text/plain"), metrics.contentType.constData());
        const QList<QByteArray> lines = metrics.body.split('\n');
        for (const QByteArray &expected :
             {QByteArray("kovragw_events_delivered_total{direction=\"kovra\"} 2"),
              QByteArray("kovragw_events_failing{direction=\"kovra\"} 1"),
              QByteArray("kovragw_events_pending{direction=\"kovra\"} 0"),
              QByteArray("kovragw_events_parked{direction=\"gateway\"} 0"),
              QByteArray("kovragw_database_up{database=\"kovra\"} 1"),
              QByteArray("kovragw_database_up{database=\"gateway\"} 1"), QByteArray("kovragw_active 1"),
              QByteArray("# TYPE kovragw_events_delivered_total counter")})
            QVERIFY2(lines.contains(expected), expected.constData());
        // The duration varies, so only the name, labels and trailing space are checked. The
        // leading newline proves the metric starts a line.
        QVERIFY(metrics.body.contains("\nkovragw_pass_duration_seconds{direction=\"kovra\"} "));

        const HttpReply json = httpGet(port, "/status");
        QCOMPARE(json.status, 200);
        QCOMPARE(json.contentType, QByteArray("application/json"));
        // Only the exact paths are served: "/" and "/status/x" both get 404.
        QCOMPARE(httpGet(port, "/").status, 404);
        QCOMPARE(httpGet(port, "/status/x").status, 404);
        // SIGTERM must end the run with exit code 0, the way systemd expects.
        QVERIFY(run.terminate());
    }

    // A port in use costs the endpoint, not the passes.
    void aPortInUseIsAnErrorLineAndThePassesGoOn()
    {
        LabFixture lab(QStringLiteral("status_busy"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping()});
        QTcpServer holder;
        // Port 0 lets the system pick a free port, and holding it open keeps the run from binding
        // the same one.
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        lab.folder.setConfigurationOption(QStringLiteral("STATUS_PORT"), QString::number(holder.serverPort()));

        Run run({QStringLiteral("--interval"), QStringLiteral("1")});
        // Waiting for the order row to be flagged proves the passes still deliver while the
        // endpoint is down.
        QTRY_COMPARE_WITH_TIMEOUT(
            lab.kovra().scalar(QStringLiteral("select count(*) from lab_lis_track where gateway_flag='1'")).toInt(), 1,
            30000);
        // Terminating first makes the stderr read below complete.
        QVERIFY(run.terminate());
        const QString errors = QString::fromUtf8(run.errors());
        QVERIFY2(
            errors.contains(QStringLiteral("] Error : the status endpoint http://127.0.0.1:%1 could not be opened: ")
                                .arg(holder.serverPort())),
            qPrintable(errors));
    }
};

QTEST_GUILESS_MAIN(TestStatusEndpoint)
#include "tst_statusendpoint.moc"
