/*
 * Qt Test checks of the test fixtures themselves. TestDb's server has to store a Thai literal in a
 * fresh table and return it unchanged, with the column's character set reported as tis620.
 * ProgramFolder has to point KOVRAGW_HOME at its folder and to hold a written gwconfig.xml while
 * it lives, and the variable has to differ from that folder once it is gone.
 */
#include "programfolder.h"
#include "testdb.h"

#include <QFile>
#include <QtTest>

// The harness itself: the fixture's server answers with the known password and keeps Thai text in tis620.
class TestHarness : public QObject {
    Q_OBJECT
private slots:
    void serverAnswersAndKeepsThaiText()
    {
        kgwtest::TestDb db;
        // The test works in a database of its own, which it drops once the checks have passed.
        db.recreateDatabase(QStringLiteral("harness_selftest"));
        db.exec(QStringLiteral("CREATE TABLE t (name VARCHAR(50))"));
        const QString thai = QStringLiteral("ครีเอตินิน");
        db.exec(QStringLiteral("INSERT INTO t VALUES ('%1')").arg(thai));
        // First the round trip of the text, then the character set the server gave the column.
        QCOMPARE(db.scalar(QStringLiteral("SELECT name FROM t")).toString(), thai);
        QCOMPARE(db.scalar(QStringLiteral("SELECT CHARACTER_SET_NAME FROM information_schema.COLUMNS "
                                          "WHERE TABLE_SCHEMA='harness_selftest' AND TABLE_NAME='t'"))
                     .toString(),
                 QStringLiteral("tis620"));
        db.exec(QStringLiteral("DROP DATABASE harness_selftest"));
    }

    void programFolderSetsHome()
    {
        QString path;
        {
            // The folder lives only inside this block, so the check after the block sees the
            // environment after the destructor has run.
            kgwtest::ProgramFolder folder;
            path = folder.path();
            QCOMPARE(qEnvironmentVariable("KOVRAGW_HOME"), path);
            folder.writeConfig(QStringLiteral("k"), QStringLiteral("g"));
            QVERIFY(QFile::exists(folder.filePath(QStringLiteral("gwconfig.xml"))));
        }
        QVERIFY(qEnvironmentVariable("KOVRAGW_HOME") != path);
    }
};

QTEST_GUILESS_MAIN(TestHarness)
#include "tst_harness.moc"
