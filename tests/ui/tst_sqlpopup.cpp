/*
 * Tests the SQL pop-up editor and the helpers that turn stored text into lines and back. The
 * lineSplitting cases show linesFromText splitting at CRLF, a lone CR or a lone LF, and
 * textFromLines ending every line with CRLF, so any text with lines comes back with CRLF breaks
 * and a final break. The round-trip cases drive the dialog as a caller would: set lines, type,
 * leave by a button or the close box, then read the lines back. The last test checks the title,
 * the size, how lines are shown, the SQL lexer's colours and font, and the line-number margin.
 */
#include "ui/sqlpopupform.h"
#include "ui/textlines.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

using kgw::ui::linesFromText;
using kgw::ui::textFromLines;
using kgw::ui::TFormSQLPopUp;

class TestSqlPopUp : public QObject {
    Q_OBJECT
private slots:
    void lineSplitting_data();
    void lineSplitting();
    void roundTrip_data();
    void roundTrip();
    void showsLinesAndLooks();
};

void TestSqlPopUp::lineSplitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("joined");
    // Empty text gives no lines and joins back to empty, while a lone break, in the last row,
    // gives one empty line that joins to CRLF.
    QTest::newRow("empty") << QString() << QStringList() << QString();
    QTest::newRow("one line, no break") << QStringLiteral("a=1") << QStringList{QStringLiteral("a=1")}
                                        << QStringLiteral("a=1\r\n");
    // Traced: "a\r\n\r\nb\rc\n" splits at CRLF, CRLF, CR and LF into a, "", b and c; the final
    // break opens no further line, and the join gives a, "", b and c each followed by CRLF.
    QTest::newRow("mixed breaks") << QStringLiteral("a\r\n\r\nb\rc\n") << QStringList{u"a"_qs, u""_qs, u"b"_qs, u"c"_qs}
                                  << QStringLiteral("a\r\n\r\nb\r\nc\r\n");
    QTest::newRow("only a break") << QStringLiteral("\n") << QStringList{QString()} << QStringLiteral("\r\n");
}

void TestSqlPopUp::lineSplitting()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, joined);
    QCOMPARE(linesFromText(text), lines);
    QCOMPARE(textFromLines(linesFromText(text)), joined);
}

// A caller's use: stored text in, edit, leave by a button or the close box, stored text out.
void TestSqlPopUp::roundTrip_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leaveBy");
    QTest::addColumn<QString>("result");
    QTest::newRow("cancel keeps the old text")
        << u"lab_order_number > 10"_qs << u"vn = 1"_qs << u"btnCancel"_qs << u"lab_order_number > 10\r\n"_qs;
    QTest::newRow("close box keeps the old text")
        << u"a = 1\r\nb = 2"_qs << u"x"_qs << u"close"_qs << u"a = 1\r\nb = 2\r\n"_qs;
    QTest::newRow("OK on an emptied editor") << u"a = 1"_qs << QString() << u"btnOK"_qs << QString();
    QTest::newRow("OK with several lines")
        << QString() << u"where a = 'x'\nand b = 2\n"_qs << u"btnOK"_qs << u"where a = 'x'\r\nand b = 2\r\n"_qs;
    QTest::newRow("Thai text survives") << QString() << u"hn = 'สมชาย'"_qs << u"btnOK"_qs << u"hn = 'สมชาย'\r\n"_qs;
}

void TestSqlPopUp::roundTrip()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, leaveBy);
    QFETCH(QString, result);

    TFormSQLPopUp dialog;
    dialog.setSQLText(linesFromText(stored));
    // Typing and leaving are queued with a zero timeout so that they run inside exec()'s event
    // loop; exec() returns once the dialog has closed.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.editor()->setText(typed);
        if (leaveBy == u"close")
            dialog.close();
        else
            QTest::mouseClick(dialog.findChild<QPushButton *>(leaveBy), Qt::LeftButton);
    });
    dialog.exec();
    // Cancel and the close box keep the lines given to setSQLText, so the stored text returns with
    // CRLF breaks; OK takes the typed text, and an emptied editor must give an empty list, the
    // only input that joins to empty.
    QCOMPARE(textFromLines(dialog.SQLText()), result);
}

void TestSqlPopUp::showsLinesAndLooks()
{
    TFormSQLPopUp dialog;
    QCOMPARE(dialog.windowTitle(), u"SQL Editor"_qs);
    QCOMPARE(dialog.size(), QSize(870, 500));
    dialog.setSQLText({u"a = 1"_qs, u"and b = 2"_qs, u"-- note"_qs});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.editor()->lines(), 3);
    // QScintilla's text(line) includes the line's ending, so the expected CRLF shows the lines
    // were put into the editor with CRLF breaks.
    QCOMPARE(dialog.editor()->text(1), u"and b = 2\r\n"_qs);

    auto *lexer = qobject_cast<QsciLexerSQL *>(dialog.editor()->lexer());
    QVERIFY(lexer);
    QCOMPARE(lexer->color(QsciLexerSQL::Keyword), QColor(Qt::blue));
    QCOMPARE(lexer->color(QsciLexerSQL::CommentLine), QColor(0, 128, 0));
    QCOMPARE(lexer->color(QsciLexerSQL::SingleQuotedString), QColor(Qt::red));
    QCOMPARE(lexer->color(QsciLexerSQL::Identifier), QColor(Qt::black));
    QCOMPARE(lexer->font(QsciLexerSQL::Default).pointSizeF(), 9.75); // 13 px at 96 dpi
    QVERIFY(dialog.editor()->marginLineNumbers(0));
}

QTEST_MAIN(TestSqlPopUp)
#include "tst_sqlpopup.moc"
