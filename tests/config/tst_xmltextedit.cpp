// Editing gwconfig.xml in place: only the changed value's characters move, whatever else the file holds.

#include "config/configfile.h"
#include "config/myxml.h"
#include "config/xmltextedit.h"

#include <QTest>

using namespace kgw;

namespace {

// Returns the thrown message, or an empty string when the call does not throw.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Selects which edit a data row applies; it is stored in the data table as an int.
enum class Change { Attribute, Element };

} // namespace

class TestXmlTextEdit : public QObject {
    Q_OBJECT

private slots:
    void changesOnlyTheValue_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("after");
        const auto attribute = int(Change::Attribute);
        const auto element = int(Change::Element);
        // A UTF-8 byte order mark, an XML declaration, a comment, CRLF lines, single quotes,
        // spaces around '=', mixed tab and space indents, and element names whose case differs
        // from the keys. Every row checks that all of these survive unchanged.
        const QByteArray file = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- kept -->\r\n<Configuration>\r\n"
                                "  <KovraConfig a = 'x'  ADDRESS=\"old\">\r\n"
                                "\t<address>old</address>\r\n"
                                "    <User />\r\n"
                                "  </KovraConfig>\r\n"
                                "</Configuration>\r\n";
        // In an attribute, & " ' < are escaped and the tab becomes &#9;, so the tab survives
        // attribute-value normalisation. The other attribute `a = 'x'` keeps its quotes and
        // blanks.
        QTest::newRow("attribute replaced, other quotes and blanks kept")
            << file << attribute << "KovraConfig"
            << "ADDRESS" << QByteArray(file).replace("ADDRESS=\"old\"", "ADDRESS=\"n&amp;&quot;&apos;&lt;&#9;\"");
        // A missing attribute is appended after the last existing one, separated by one space.
        QTest::newRow("attribute added after the last")
            << file << attribute << "KovraConfig"
            << "USER"
            << QByteArray(file).replace("ADDRESS=\"old\">", "ADDRESS=\"old\" USER=\"n&amp;&quot;&apos;&lt;&#9;\">");
        // Element lookup ignores case for both names: KOVRACONFIG finds KovraConfig and Address
        // finds address. In element text the tab stays a raw character.
        QTest::newRow("element found ignoring case")
            << file << element << "KOVRACONFIG"
            << "Address"
            << QByteArray(file).replace("<address>old</address>", "<address>n&amp;&quot;&apos;&lt;\t</address>");
        // The self-closing tag is rewritten into an opening and a closing tag that keep the
        // spelling User.
        QTest::newRow("empty element gets its text")
            << file << element << "KovraConfig"
            << "USER" << QByteArray(file).replace("<User />", "<User>n&amp;&quot;&apos;&lt;\t</User>");
        // The new element goes after the last child, with that child's four-space indent and the
        // file's CRLF ending.
        QTest::newRow("element appended, indented like the one before")
            << file << element << "KovraConfig"
            << "PORT"
            << QByteArray(file).replace("<User />\r\n", "<User />\r\n    <PORT>n&amp;&quot;&apos;&lt;\t</PORT>\r\n");
        // A missing section becomes a self-closing element after the last section, at the
        // two-space indent of the existing sections.
        QTest::newRow("section appended with its attribute")
            << file << attribute << "ExtConfig"
            << "ADDRESS"
            << QByteArray(file).replace(
                   "  </KovraConfig>\r\n",
                   "  </KovraConfig>\r\n  <ExtConfig ADDRESS=\"n&amp;&quot;&apos;&lt;&#9;\"/>\r\n");
        // The whitespace before the comment is dropped. The value takes the place of the text
        // between the comment and the processing instruction, and both of those are kept.
        QTest::newRow("comments and instructions in the value's element kept")
            << QByteArray("<Configuration><KovraConfig><USER> <!-- a -->\r\n old <?p x?></USER></KovraConfig>"
                          "</Configuration>")
            << element << "KovraConfig"
            << "USER"
            << QByteArray("<Configuration><KovraConfig><USER><!-- a -->n&amp;&quot;&apos;&lt;\t<?p x?></USER>"
                          "</KovraConfig></Configuration>");
        // With no text at all, the value is inserted right after the start tag, before the
        // comment.
        QTest::newRow("value without text goes before the comment")
            << QByteArray("<Configuration><KovraConfig><USER><!-- none yet --></USER></KovraConfig></Configuration>")
            << element << "KovraConfig"
            << "USER"
            << QByteArray("<Configuration><KovraConfig><USER>n&amp;&quot;&apos;&lt;\t<!-- none yet --></USER>"
                          "</KovraConfig></Configuration>");
        const QByteArray bare = "<Configuration><GatewayConfig/></Configuration>";
        // An empty self-closing section is opened; its new child goes on its own CRLF line with a
        // two-space indent, and the closing tag sits at the section's own column.
        QTest::newRow("empty section opened for its first element")
            << bare << element << "GatewayConfig"
            << "USER"
            << QByteArray("<Configuration><GatewayConfig>\r\n  <USER>n&amp;&quot;&apos;&lt;\t</USER>\r\n"
                          "</GatewayConfig></Configuration>");
        // A file with LF endings gets LF. The new section takes the sibling X's two-space indent
        // and its child is indented two spaces further.
        QTest::newRow("section and element in a file of LF lines")
            << QByteArray("<Configuration>\n  <X/>\n</Configuration>\n") << element << "GatewayConfig"
            << "USER"
            << QByteArray("<Configuration>\n  <X/>\n  <GatewayConfig>\n    <USER>n&amp;&quot;&apos;&lt;\t</USER>\n"
                          "  </GatewayConfig>\n</Configuration>\n");
    }

    void changesOnlyTheValue()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, change);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QByteArray, after);
        // Includes every character that needs escaping in attributes or text, plus a tab.
        const QString value = QStringLiteral("n&\"'<\t");
        XmlTextEdit edit(before, QStringLiteral("gwconfig.xml"));
        if (Change(change) == Change::Attribute) {
            edit.setAttribute(section, key, value);
            QCOMPARE(edit.attribute(section, key), value);
        } else {
            edit.setElementText(section, key, value);
            // Element edits are checked through the program's own reader, so the written text must
            // read back as the same value; the first letter of the section chooses Gateway or
            // Kovra.
            ConfigFileReader program(QStringLiteral("gwconfig.xml"), edit.bytes());
            const ConfigSection read = section.startsWith(u'G') ? ConfigSection::Gateway : ConfigSection::Kovra;
            QCOMPARE(program.value(read, key), value);
        }
        QCOMPARE(edit.bytes(), after);
        // Parsing the result again must not throw and must give back the same bytes.
        QCOMPARE(XmlTextEdit(edit.bytes(), QString()).bytes(), after); // still well-formed
    }

    // Bytes that are not UTF-8 still read, but a change would rewrite them: it is refused and names the file.
    void codePageBytesReadButAreNotChanged()
    {
        // A lone 0xA1 byte is not valid UTF-8, so it is read as U+FFFD.
        XmlTextEdit edit(QByteArray("<Configuration><S a=\"\xA1\"/></Configuration>"),
                         QStringLiteral("/x/gwconfig.xml"));
        QCOMPARE(edit.attribute(QStringLiteral("S"), QStringLiteral("a")), QString(QChar::ReplacementCharacter));
        const QString error =
            errorOf([&] { edit.setAttribute(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("b")); });
        QVERIFY2(error.contains(u"is not UTF-8 text") && error.contains(u"/x/gwconfig.xml"), qPrintable(error));
    }

    void utf16KeepsItsEncoding()
    {
        const QString text = QStringLiteral("<Configuration><S K=\"ก\"/></Configuration>");
        // A little-endian UTF-16 byte order mark, followed by the text's UTF-16 code units.
        QByteArray bytes("\xFF\xFE");
        bytes += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        XmlTextEdit edit(bytes, QString());
        QCOMPARE(edit.attribute(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("ก"));
        edit.setAttribute(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("ข"));
        // The edited bytes keep the byte order mark and stay UTF-16.
        QVERIFY(edit.bytes().startsWith("\xFF\xFE"));
        QCOMPARE(edit.attribute(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("ข"));
    }

    void refusesWhatItCannotKeep_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The S element is never closed.
        QTest::newRow("not well-formed") << QByteArray("<Configuration><S></Configuration>") << "is not valid XML";
        // A declaration with no document element is also rejected.
        QTest::newRow("no element") << QByteArray("<?xml version=\"1.0\"?>") << "is not valid XML";
    }

    void refusesWhatItCannotKeep()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // Both cases throw from the constructor, and the message names the file.
        const QString error = errorOf([&] { XmlTextEdit(bytes, QStringLiteral("/x/gwconfig.xml")); });
        QVERIFY2(error.contains(message) && error.contains(u"/x/gwconfig.xml"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestXmlTextEdit)
#include "tst_xmltextedit.moc"
