#include "gatewaylease.h"

#include "config/error.h"
#include "config/filewatch.h"
#include "config/gwconfig.h"
#include "config/mysqlconnect.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#include <mysql.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kgw {

namespace {

using Clock = std::chrono::steady_clock;

// How long the holder's session may say nothing before the server ends it and frees the lock: the holder speaks
// every second, so only a holder that is gone (a dead machine, a cut network) stays silent this long.
constexpr int SilentSessionSeconds = 8;
// How long the holder waits for the server to answer its check; less than the above, so a holder cut off from the
// server notices before the server hands the lease to another.
constexpr unsigned int AnswerSeconds = 4;

// The mark a holder's statements carry: its machine's name (hex of its UTF-8 bytes) and its process id.
const QString HolderMark = QStringLiteral("kovragw-lease:");

QString holderMark()
{
    return HolderMark + QString::fromLatin1(QSysInfo::machineHostName().toUtf8().toHex()) + QLatin1Char(':') +
           QString::number(QCoreApplication::applicationPid());
}

// "HOST (pid N)" from a statement that carries a holder's mark; empty when it carries none.
QString holderFrom(const QString &statement)
{
    static const QRegularExpression mark(QStringLiteral("kovragw-lease:([0-9a-f]*):([0-9]+)"));
    const QRegularExpressionMatch match = mark.match(statement);
    if (!match.hasMatch())
        return QString();
    return QStringLiteral("%1 (pid %2)")
        .arg(QString::fromUtf8(QByteArray::fromHex(match.captured(1).toLatin1())), match.captured(2));
}

// One row of a statement's result, or nothing when the statement failed (the session's error tells why).
std::optional<QStringList> queryRow(MYSQL *mysql, const QByteArray &sql)
{
    if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        return std::nullopt;
    MYSQL_RES *result = mysql_store_result(mysql);
    if (!result)
        return mysql_errno(mysql) == 0 ? std::optional<QStringList>(QStringList()) : std::nullopt;
    QStringList values;
    if (const MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned int columns = mysql_num_fields(result);
        for (unsigned int i = 0; i < columns; ++i)
            values << (row[i] ? QString::fromUtf8(row[i]) : QString());
    }
    mysql_free_result(result);
    return values;
}

QString errorOf(MYSQL *mysql)
{
    const QString error = QString::fromUtf8(mysql_error(mysql));
    return error.isEmpty() ? QStringLiteral("the server did not answer") : error;
}

using MySqlHandle = std::unique_ptr<MYSQL, decltype(&mysql_close)>;

// A session with these settings that gives up on a server silent for AnswerSeconds; one that cannot be opened is an
// outage of its database.
MySqlHandle connectedSession(const ConnectionSettings &settings)
{
    MySqlHandle mysql(NewMySqlHandle(), &mysql_close);
    if (!mysql)
        throw Error("out of memory for a MySQL session");
    SessionOptions options;
    options.ioTimeout = AnswerSeconds;
    if (const QString reason = ConnectMySql(mysql.get(), settings, options); !reason.isEmpty())
        throw Outage(DatabaseName(settings.section), reason);
    return mysql;
}

// What a server says it is, on a session of its own settings.
ServerIdentity identityOf(MYSQL *mysql, const ConnectionSettings &settings)
{
    const std::optional<QStringList> row = queryRow(mysql, QByteArrayLiteral("SELECT @@hostname, @@port"));
    if (!row || row->size() < 2)
        throw Outage(DatabaseName(settings.section),
                     QStringLiteral("%1 did not say its name: %2").arg(DatabaseLabel(settings), errorOf(mysql)));
    return {row->at(0), row->at(1).toInt(), settings.database};
}

} // namespace

QString LeaseState::text() const
{
    if (active)
        return QStringLiteral("active: this gateway (%1) runs the passes").arg(holder);
    if (!problem.isEmpty())
        return QStringLiteral("standby: %1").arg(problem);
    if (!holder.isEmpty())
        return QStringLiteral("standby: the gateway on %1 is active").arg(holder);
    if (!holderSession.isEmpty())
        return QStringLiteral("standby: another gateway is active (session %1 of the gateway server)")
            .arg(holderSession);
    return QStringLiteral("standby: waiting for the lease");
}

QString GatewayLease::lockName(const ServerIdentity &kovra, const ServerIdentity &gateway)
{
    const QString pair = QStringLiteral("%1:%2/%3|%4:%5/%6")
                             .arg(kovra.host)
                             .arg(kovra.port)
                             .arg(kovra.database, gateway.host)
                             .arg(gateway.port)
                             .arg(gateway.database);
    return QStringLiteral("kovragw-lease-") +
           QString::fromLatin1(QCryptographicHash::hash(pair.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString GatewayLease::ownIdentity()
{
    return QStringLiteral("%1 (pid %2)").arg(QSysInfo::machineHostName()).arg(QCoreApplication::applicationPid());
}

// The thread that tries for the lease and, once it has it, keeps it. It alone touches the lease's session. It clears
// the host's flags itself the moment the lease is lost (the pass must not wait for an event loop); everything else
// it reports.
class GatewayLease::Keeper {
public:
    Keeper(PassHost &host, std::function<void(const LeaseState &)> report)
        : m_host(host), m_report(std::move(report)), m_own(ownIdentity()), m_mark(holderMark())
    {}
    void stop() { m_stopping = true; }
    // True once run() has ended. Read after the thread's end, it also orders everything run() did before whoever
    // frees the keeper, in a way a race detector sees too (Qt's own locking around a thread's end is not built for
    // one).
    bool finished() const { return m_finished.load(std::memory_order_acquire); }

    void run()
    {
        while (!m_stopping) {
            // New settings may name other databases: the lease of the old pair is given up and the new one tried.
            if (m_config.changed(ConfigFilePath()) && m_mysql && settingsMoved())
                lose(QStringLiteral("the connection settings changed"));
            if (!m_mysql && !openSession()) {
                pause();
                continue;
            }
            if (!m_held) {
                tryForLock();
                if (!m_held)
                    pause();
                continue;
            }
            keep(); // waits about a second in the server
        }
        // Nothing may run once the lease is given up.
        m_host.FLeaseHeld = false;
        m_host.FStopProcess = true;
        closeSession();
        m_finished.store(true, std::memory_order_release);
    }

private:
    void pause()
    {
        for (int waited = 0; waited < PollMs && !m_stopping; waited += 100)
            QThread::msleep(100);
    }

    void publish(const LeaseState &state)
    {
        if (state == m_published)
            return;
        m_published = state;
        m_report(state);
    }

    void standBy(const QString &problem)
    {
        LeaseState state;
        state.decided = m_published.decided;
        state.problem = problem;
        publish(state);
    }

    void closeSession()
    {
        if (m_mysql)
            mysql_close(m_mysql);
        m_mysql = nullptr;
        m_held = false;
    }

    // Where the lease's databases are, as far as the settings tell: the server, the database, who logs in, how.
    static QStringList whereOf(const ConnectionSettings &settings)
    {
        return {settings.address,
                QString::number(settings.port),
                settings.database,
                settings.user,
                SslModeName(settings.tls.mode),
                settings.tls.ca,
                settings.tls.cert,
                settings.tls.key};
    }

    // True when gwconfig.xml now names other databases than the session was opened for (a change of a track date,
    // say, keeps the lease). A file that cannot be read keeps it too: it names nothing else.
    bool settingsMoved() const
    {
        try {
            return whereOf(ReadConnectionSettings(ConfigSection::Kovra)) +
                       whereOf(ReadConnectionSettings(ConfigSection::Gateway)) !=
                   m_where;
        } catch (const ConfigError &) {
            return false;
        }
    }

    bool openSession()
    {
        try {
            const ConnectionSettings gateway = ReadConnectionSettings(ConfigSection::Gateway);
            const ConnectionSettings kovraSettings = ReadConnectionSettings(ConfigSection::Kovra);
            m_where = whereOf(kovraSettings) + whereOf(gateway);
            const ServerIdentity kovra = identityOf(connectedSession(kovraSettings).get(), kovraSettings);
            m_mysql = connectedSession(gateway).release();
            if (!queryRow(m_mysql,
                          QByteArrayLiteral("SET SESSION wait_timeout=") + QByteArray::number(SilentSessionSeconds)))
                throw Outage(DatabaseName(gateway.section), errorOf(m_mysql));
            m_lockName = lockName(kovra, identityOf(m_mysql, gateway)).toLatin1();
            return true;
        } catch (const std::exception &e) {
            closeSession();
            standBy(QStringLiteral("the lease cannot be tried: %1").arg(messageOf(e)));
            return false;
        }
    }

    void tryForLock()
    {
        const std::optional<QStringList> taken = queryRow(m_mysql, "SELECT GET_LOCK('" + m_lockName + "', 0)");
        if (!taken || taken->isEmpty() || taken->at(0).isEmpty()) {
            const QString reason = errorOf(m_mysql);
            closeSession();
            standBy(QStringLiteral("the lease cannot be tried: %1").arg(reason));
            return;
        }
        if (taken->at(0) == QLatin1String("1")) {
            m_held = true;
            m_heldSince = Clock::now();
            return;
        }
        // Another session holds it: who, as far as the holder's statement tells.
        const std::optional<QStringList> holder =
            queryRow(m_mysql, "SELECT IS_USED_LOCK('" + m_lockName +
                                  "'), (SELECT INFO FROM information_schema.PROCESSLIST WHERE ID = IS_USED_LOCK('" +
                                  m_lockName + "'))");
        if (!holder || holder->size() < 2)
            return; // asked again at the next try
        LeaseState state;
        state.decided = true;
        state.holderSession = holder->at(0);
        state.holder = holderFrom(holder->at(1));
        if (state.holderSession.isEmpty())
            return; // freed in between: tried again at the next look
        // Between two of its statements the holder's mark is not to be seen: the same session is the same holder, and
        // a new one is named without its mark only when the mark did not show at the next look either.
        if (state.holder.isEmpty()) {
            if (state.holderSession == m_published.holderSession)
                state.holder = m_published.holder;
            else if (std::exchange(m_unmarkedSession, state.holderSession) != state.holderSession)
                return;
        }
        publish(state);
    }

    void keep()
    {
        if (!m_host.FLeaseHeld && Clock::now() - m_heldSince >= std::chrono::milliseconds(TakeoverGraceMs)) {
            m_host.FLeaseHeld = true;
            LeaseState state;
            state.decided = true;
            state.active = true;
            state.holder = m_own;
            publish(state);
        }
        // The wait in the server carries the holder's mark for standbys to read, and tells that the lock is still
        // this session's; a KILL ends it at once.
        const std::optional<QStringList> kept =
            queryRow(m_mysql, "SELECT /*" + m_mark.toLatin1() + "*/ IS_USED_LOCK('" + m_lockName +
                                  "') = CONNECTION_ID(), SLEEP(1)");
        if (!kept)
            lose(errorOf(m_mysql));
        else if (kept->value(0) != QLatin1String("1"))
            lose(QStringLiteral("the lock is no longer this gateway's"));
    }

    // The passes stop first, then the session goes (and with it the lock, if the server still kept it).
    void lose(const QString &reason)
    {
        const bool wasActive = m_host.FLeaseHeld;
        m_host.FLeaseHeld = false;
        if (wasActive)
            m_host.FStopProcess = true;
        closeSession();
        LeaseState state;
        state.decided = true;
        state.problem = QStringLiteral("the lease was lost: %1").arg(reason);
        publish(state);
        // Whatever took the lease away (a standby may already wait for it) is given the first try.
        pause();
    }

    PassHost &m_host;
    std::function<void(const LeaseState &)> m_report;
    const QString m_own;
    const QString m_mark;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_finished{false};
    FileWatch m_config;
    QStringList m_where; // whereOf both sections when the session was opened
    MYSQL *m_mysql = nullptr;
    QByteArray m_lockName;
    QString m_unmarkedSession; // a holder's session seen once without its mark
    bool m_held = false;
    Clock::time_point m_heldSince;
    LeaseState m_published;
};

GatewayLease::GatewayLease(PassHost &host, QObject *parent) : QObject(parent), m_host(host)
{
    m_host.FLeaseHeld = false;
    connect(this, &GatewayLease::keeperReported, this, &GatewayLease::keeperReport, Qt::QueuedConnection);
}

GatewayLease::~GatewayLease()
{
    if (m_thread) {
        m_keeper->stop();
        m_thread->wait();
        while (!m_keeper->finished())
            QThread::yieldCurrentThread();
        delete m_thread;
    }
    m_host.FLeaseHeld = false;
}

void GatewayLease::start()
{
    if (m_thread)
        return;
    m_keeper = std::make_unique<Keeper>(m_host, [this](const LeaseState &state) { emit keeperReported(state); });
    m_thread = QThread::create([this] { m_keeper->run(); });
    m_thread->start();
}

void GatewayLease::keeperReport(const LeaseState &state)
{
    const LeaseState before = m_state;
    m_state = state;
    if (state.active && !before.active) {
        m_host.logProcess(QLatin1Char(' ') + state.text());
    } else if (!state.active && before.active) {
        m_host.logError(QStringLiteral(" Error : %1; the passes stop before the next event").arg(state.problem));
    } else if (!state.problem.isEmpty()) {
        if (state.problem != before.problem)
            m_host.logError(QStringLiteral(" Error : ") + state.problem);
    } else if (state.holder != before.holder || state.holderSession != before.holderSession) {
        m_host.logProcess(QLatin1Char(' ') + state.text());
    }
    m_host.setStatusText(state.text());
    emit stateChanged(state);
}

} // namespace kgw
