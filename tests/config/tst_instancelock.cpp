// One running instance per program folder: the lock names its holder, and a holder that died leaves nothing behind
// that blocks the next start.

#include "config/instancelock.h"
#include "programfolder.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QtTest>

using namespace kgwtest;

class TestInstanceLock : public QObject {
    Q_OBJECT

private slots:
    void aSecondHolderIsRefusedWithTheFirstNamed()
    {
        ProgramFolder folder;
        kgw::InstanceLock first;
        QVERIFY(first.acquire());
        QVERIFY(first.acquire()); // asking again while holding it is fine

        kgw::InstanceLock second;
        QVERIFY(!second.acquire());
        QVERIFY2(second.refusal().contains(QStringLiteral("process %1 ").arg(QCoreApplication::applicationPid())),
                 qPrintable(second.refusal()));
        QVERIFY(second.refusal().contains(folder.filePath(QStringLiteral("kovragw.lock"))));
    }

    void theLockOfADeadProcessIsTakenOver()
    {
        ProgramFolder folder;
        // A process that has ended: its pid is free, as after a crash or a power cut.
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        writeLockFile(folder,
                      QByteArray::number(pid) + "\nkovragw-ctl\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        kgw::InstanceLock next;
        QVERIFY2(next.acquire(), qPrintable(next.refusal()));
    }

    void aDamagedLockFileIsTakenOver()
    {
        ProgramFolder folder;
        writeLockFile(folder, QByteArray());
        kgw::InstanceLock next;
        QVERIFY2(next.acquire(), qPrintable(next.refusal()));
    }

private:
    static void writeLockFile(const ProgramFolder &folder, const QByteArray &content)
    {
        QFile lock(folder.filePath(QStringLiteral("kovragw.lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
    }
};

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
