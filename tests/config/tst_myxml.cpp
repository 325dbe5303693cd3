// The own XML document model: the lenient reader, the writer's exact layout and encodings, and robustness against
// malformed input.

#include "config/configfile.h"
#include "config/myxml.h"

#include <QRandomGenerator>
#include <QTest>

using namespace kgw;

namespace {

// A compact picture of a tree: name, attributes in brackets, text in quotes, children in braces.
QString describe(const TXmlNode &node)
{
    // A root with no element has an empty name, which is why the rows without elements expect "".
    QString text = node.NodeName;
    const TXmlAttributeList &attributes = node.Attributes();
    // Attributes appear in the order they are stored.
    for (int i = 0; i < attributes.Count(); ++i)
        text += QStringLiteral("[%1=%2]").arg(attributes[i]->Name, attributes[i]->Value);
    // Quote characters inside the text are not escaped, so expected trees show them as they are.
    if (!node.Text.isEmpty())
        text += QStringLiteral("'%1'").arg(node.Text);
    // Children are described recursively and joined with commas inside braces.
    if (node.ChildNodes.Count() > 0) {
        QStringList children;
        for (const TXmlNode *child : node.ChildNodes)
            children << describe(*child);
        text += QLatin1Char('{') + children.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    return text;
}

// Describes Root after loading; a file with several top-level elements describes the last one.
QString parsed(const QByteArray &input)
{
    TMyXml xml;
    xml.LoadFromBytes(input);
    return describe(*xml.Root);
}

// A real default file followed by markup that exercises a comment, each attribute-value form,
// every named entity, a CRLF and a tab in text, both self-closing forms, a second declaration and
// a trailing element. It is the base for the truncation and damage rounds.
QByteArray sampleFile()
{
    return DefaultConfigBytes(ConfigSection::Kovra) +
           "<!-- note --><Extra a=\"1 2\" b=x c='y' d= e=\"&amp;\">t&lt;&gt;&apos;&quot;&amp;\r\n\tmore<e/>"
           "<f /></Extra></Configuration><?xml version=\"2\"?><last/>";
}

} // namespace

class TestMyXml : public QObject {
    Q_OBJECT

private slots:
    void reader_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("tree");
        QTest::newRow("quoted value with blank") << QByteArray("<a b=\"x y\" c=\"2\">") << "a[b=x y][c=2]";
        QTest::newRow("unquoted value") << QByteArray("<a b=1>") << "a[b=1]";
        // Single quotes are not value delimiters, so they stay part of the value.
        QTest::newRow("single quotes kept") << QByteArray("<a b='1'>") << "a[b='1']";
        // Entities are decoded in text but not in attribute values.
        QTest::newRow("entities in values kept") << QByteArray("<a b=\"&amp;\">") << "a[b=&amp;]";
        // "b=" followed by a blank gives an empty value, and the next attribute is still read.
        QTest::newRow("equals then blank") << QByteArray("<a b= c=\"1\">") << "a[b=][c=1]";
        QTest::newRow("equals at end") << QByteArray("<a b=>") << "a[b=]";
        QTest::newRow("self-closing") << QByteArray("<a><b/><c /></a>") << "a{b,c}";
        // Text spanning several lines loses the blanks around each line, and the lines are joined
        // with one blank; text on a single line is kept exactly, leading tab and trailing blanks
        // included.
        QTest::newRow("text over two lines") << QByteArray("<a>  one\r\n two\n</a>") << "a'one two'";
        QTest::newRow("leading tab stays") << QByteArray("<a>\tx  </a>") << "a'\tx  '";
        QTest::newRow("value on its tag's line read exactly") << QByteArray("<a>  x </a>") << "a'  x '";
        // Blanks that only indent a child element are not text.
        QTest::newRow("indentation before a child dropped") << QByteArray("<a>  <b/></a>") << "a{b}";
        // Outside a tag a double quote is an ordinary character; inside a tag it delimits a value.
        QTest::newRow("quote in text is a character")
            << QByteArray("<r><p>x\"y</p><q a=\"1\">'z\"</q></r>") << "r{p'x\"y',q[a=1]'\'z\"'}";
        // Decoding is one left-to-right pass, so "&amp;lt;" becomes "&lt;" and not "<".
        QTest::newRow("entities decoded in order")
            << QByteArray("<a>&lt;&gt;&apos;&quot;&amp;lt;</a>") << "a'<>'\"&lt;'";
        QTest::newRow("numeric reference kept") << QByteArray("<a>&#65;</a>") << "a'&#65;'";
        // Text after an empty child belongs to the parent, but text after a child with content is
        // lost.
        QTest::newRow("parent text after empty child") << QByteArray("<a><b/>tail</a>") << "a'tail'{b}";
        QTest::newRow("text after closing tag ignored") << QByteArray("<a><b>x</b>lost</a>") << "a{b'x'}";
        // A closing tag closes the current element whatever its name.
        QTest::newRow("closing names not checked") << QByteArray("<a><b></x><c/></y>") << "a{b,c}";
        QTest::newRow("last top-level element wins") << QByteArray("<a><x/></a><b><c/></b>") << "b{c}";
        // A ">" inside a quoted value does not end the tag.
        QTest::newRow("quote in tag hides >") << QByteArray("<a b=\"1>2\"><c/></a>") << "a[b=1>2]{c}";
        // Input the model gives no meaning: a harmless tree, never a crash.
        QTest::newRow("more closings than openings") << QByteArray("</x></y><a>t</a></a></b>") << "a't'";
        QTest::newRow("declaration inside element") << QByteArray("<a><?xml version=\"2\"?><b/></a>") << "a{b}";
        QTest::newRow("only a declaration") << QByteArray("<?xml version=\"1.0\"?>") << "";
        QTest::newRow("no element at all") << QByteArray("plain text") << "";
        QTest::newRow("unterminated tag") << QByteArray("<a><b c=\"open>") << "a";
        // The length is given explicitly because the literal holds zero bytes, at which the plain
        // constructor would stop. A leading two-byte mark makes the reader decode the rest as
        // UTF-16.
        QTest::newRow("utf-16 with mark")
            << QByteArray("\xFF\xFE<\0a\0>\0\x01\x0E<\0/\0a\0>\0", 18) << QStringLiteral("a'\u0E01'");
    }

    void reader()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, tree);
        QCOMPARE(parsed(input), tree);
    }

    // Comments, processing instructions, a document type declaration and character data, as operators write them
    // into gwconfig.xml: wherever they stand, the elements and values around them read as without them.
    void otherMarkup_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("tree");
        // The comment between keys disappears, and the USER element reads as without it.
        QTest::newRow("comment before a key") << QByteArray("<r><k>\r\n  <!-- read-only user -->\r\n  <USER>ro</USER>"
                                                            "\r\n</k></r>")
                                              << "r{k{USER'ro'}}";
        QTest::newRow("comment before and after the document element")
            << QByteArray("<?xml version=\"1.0\"?>\r\n<!-- top -->\r\n<r><a>1</a></r>\r\n<!-- end -->\r\n")
            << "r{a'1'}";
        QTest::newRow("markup, quotes and > inside a comment")
            << QByteArray("<r><!-- <b x=\"1> --><c/><!--\"--></r>") << "r{c}";
        QTest::newRow("comment over several lines") << QByteArray("<r><!-- one\r\n<b/>\n two --><c/></r>") << "r{c}";
        QTest::newRow("-- in a comment") << QByteArray("<r><!-- a -- b --><c/></r>") << "r{c}";
        // "--" outside a comment is plain text, and the empty comment "<!---->" is removed.
        QTest::newRow("-- in the text beside a comment")
            << QByteArray("<r><p>a--b<!-- c -->--></p><q>--<!---->x-</q></r>") << "r{p'a--b-->',q'--x-'}";
        // The parts on either side of the comment join with nothing between them.
        QTest::newRow("comment inside a value")
            << QByteArray("<r><p>se<!-- was: old -->cret</p></r>") << "r{p'secret'}";
        QTest::newRow("comment before a value") << QByteArray("<r><p><!-- c -->v</p></r>") << "r{p'v'}";
        QTest::newRow("comment after a value") << QByteArray("<r><p>v<!-- c --></p></r>") << "r{p'v'}";
        // On the value's own line the blanks are kept; on separate lines the indentation around
        // the comment is dropped, following the line-joining rule.
        QTest::newRow("blanks before a comment on the value's line kept")
            << QByteArray("<r><p>  <!-- c -->v </p></r>") << "r{p'  v '}";
        QTest::newRow("indentation around a comment in a value dropped")
            << QByteArray("<r><p>\r\n  <!-- c -->\r\n  v</p></r>") << "r{p'v'}";
        // An unclosed comment swallows the rest of the input, but the elements before it stay.
        QTest::newRow("unclosed comment drops the rest") << QByteArray("<r><a>1</a><!-- open <b/>") << "r{a'1'}";
        // Processing instructions are removed, a ">" inside one does not end it before "?>", and
        // the text around one joins into "12".
        QTest::newRow("processing instructions")
            << QByteArray("<?xml version=\"1.0\"?><?xml-stylesheet href=\"a\"?><r><?app x > y?><a>1<?pi?>2</a></r>")
            << "r{a'12'}";
        // The internal subset, including the "<y>" inside the entity declaration, is skipped.
        QTest::newRow("document type with internal subset")
            << QByteArray("<!DOCTYPE r [\r\n<!ENTITY x \"<y>\">\r\n]>\r\n<r><a>1</a></r>") << "r{a'1'}";
        // Character data is kept literally: "<b>" is not an element and "&amp;" is not decoded.
        QTest::newRow("character data as written")
            << QByteArray("<r><p>a<![CDATA[<b> &amp;]]>c</p></r>") << "r{p'a<b> &amp;c'}";
    }

    void otherMarkup()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, tree);
        QCOMPARE(parsed(input), tree);
    }

    void declaration_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("header");
        // Header is the declaration node, with its attributes as written.
        QTest::newRow("blank before ?") << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?><a/>")
                                        << "?xml[version=1.0][encoding=utf-8]";
        QTest::newRow("upper case, no blank")
            << QByteArray("<?XML version=\"1.0\" encoding=\"UTF-8\"?><a/>") << "?XML[version=1.0][encoding=UTF-8]";
        // Without a declaration, Header keeps its default of version 1.0 and no encoding.
        QTest::newRow("none keeps the default") << QByteArray("<a/>") << "?xml[version=1.0]";
        // A later declaration replaces the earlier one entirely, so version is gone.
        QTest::newRow("later declaration replaces")
            << QByteArray("<?xml version=\"1\"?><?xml encoding=\"x\"?>") << "?xml[encoding=x]";
        // Only the exact name xml makes a declaration; "xml-stylesheet" is an ordinary
        // instruction.
        QTest::newRow("instruction named xml-... is no declaration")
            << QByteArray("<?xml version=\"1\"?><?xml-stylesheet type=\"x\"?><a/>") << "?xml[version=1]";
    }

    void declaration()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, header);
        TMyXml xml;
        xml.LoadFromBytes(input);
        QCOMPARE(describe(*xml.Header), header);
    }

    void writerLayout()
    {
        TMyXml xml;
        // A utf-8 encoding attribute selects UTF-8 output with the leading marker, as
        // writerEncoding checks.
        xml.Header->SetAttribute(QStringLiteral("encoding"), QStringLiteral("utf-8"));
        xml.Root->NodeName = QStringLiteral("Configuration");
        xml.Root->AddChild(QStringLiteral("KovraConfig"))
            ->AddChild(QStringLiteral("ADDRESS"))
            ->SetText(QStringLiteral("localhost"));
        // The declaration has a blank before "?>", each element sits on its own CRLF-ended line,
        // and each level indents by two blanks.
        QCOMPARE(xml.Bytes(),
                 QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Configuration>\r\n"
                            "  <KovraConfig>\r\n    <ADDRESS>localhost</ADDRESS>\r\n  </KovraConfig>\r\n"
                            "</Configuration>\r\n"));

        // Text and children together, an empty element, attributes written as stored, no line breaks without Ident.
        TXmlNode *mixed = xml.Root->InsertChild(QStringLiteral("M"), 0)->SetText(QStringLiteral("a&b"));
        // Attribute values are written as stored, "<v>" unescaped, while the text "a&b" is written
        // as "a&amp;b". InsertChild at index 0 places M before KovraConfig.
        mixed->AddChild(QStringLiteral("E"))->SetAttribute(QStringLiteral("k"), QStringLiteral("<v>"));
        // With Ident empty there is neither indentation nor any line break.
        xml.Ident.clear();
        QCOMPARE(xml.Text(), QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><Configuration><M>a&amp;b"
                                            "<E k=\"<v>\" /></M><KovraConfig><ADDRESS>localhost</ADDRESS>"
                                            "</KovraConfig></Configuration>"));
        // Ident is repeated once per depth, so the closing KovraConfig at depth 1 gets one tab.
        xml.Ident = QStringLiteral("\t");
        QVERIFY(xml.Text().endsWith(QStringLiteral("\t</KovraConfig>\r\n</Configuration>\r\n")));
    }

    void writerEncoding_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("\u0E01\u0E3F\u20AC\u4E2D");
        QTest::newRow("utf-8 in any case") << QStringLiteral("UTF-8") << text.toUtf8();
        // The expected bytes are only searched for as a substring of the output.
        QTest::newRow("no encoding: code page 874") << QString() << QByteArray("\xA1\xDF\x80?");
        QTest::newRow("other encoding: code page 874") << QStringLiteral("tis-620") << QByteArray("\xA1\xDF\x80?");
    }

    void writerEncoding()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        TMyXml xml;
        if (!encoding.isEmpty())
            xml.Header->SetAttribute(QStringLiteral("encoding"), encoding);
        xml.Root->NodeName = QStringLiteral("r");
        xml.Root->SetText(QStringLiteral("\u0E01\u0E3F\u20AC\u4E2D"));
        QVERIFY2(xml.Bytes().contains(bytes), xml.Bytes().toHex().constData());
        // The leading marker appears only when the encoding is utf-8, in any letter case.
        QCOMPARE(xml.Bytes().startsWith("\xEF\xBB\xBF"), encoding.toLower() == QLatin1String("utf-8"));
    }

    void textsSurviveWriteAndRead()
    {
        // Each text must come back unchanged: entity-like text such as "&amp;" is escaped on
        // writing and so reads back literally, and single-line blanks at both ends are kept.
        const QStringList texts = {QStringLiteral("x\"y"),
                                   QStringLiteral("a & b < c > d 'e' \"f\""),
                                   QStringLiteral("&amp; stays &amp;"),
                                   QStringLiteral("&lt;&quot;&apos;"),
                                   QStringLiteral("ครีเอตินิน"),
                                   QStringLiteral(" leading and trailing  "),
                                   QStringLiteral("\"")};
        TMyXml xml;
        xml.Header->SetAttribute(QStringLiteral("encoding"), QStringLiteral("utf-8"));
        xml.Root->NodeName = QStringLiteral("r");
        for (const QString &text : texts)
            xml.Root->AddChild(QStringLiteral("t"))->SetText(text);
        TMyXml back;
        back.LoadFromBytes(xml.Bytes());
        // The name lookup ignores case, so "T" finds the "t" elements, in document order.
        const TXmlNodeList found = back.Root->FindNodes(QStringLiteral("T"));
        QCOMPARE(found.Count(), texts.size());
        for (int i = 0; i < found.Count(); ++i)
            QCOMPARE(found[i]->Text, texts[i]);
    }

    void lookups()
    {
        TMyXml xml;
        xml.LoadFromBytes("<r><Sec id=\"One\"/><sec id=\"two\" x=\"\"/><Other/></r>");
        const TXmlNode &root = *xml.Root;
        // The first child whose name matches regardless of case wins, and attribute names also
        // match regardless of case.
        QCOMPARE(root.Find(QStringLiteral("SEC"))->AttributeValue(QStringLiteral("ID")), QStringLiteral("One"));
        // Given an attribute name, Find returns the first child that has that attribute, even with
        // an empty value.
        QCOMPARE(root.Find(QStringLiteral("sec"), QStringLiteral("X"))->AttributeValue(QStringLiteral("id")),
                 QStringLiteral("two"));
        // Attribute values are compared case-sensitively, so "one" does not match "One".
        QCOMPARE(root.Find(QStringLiteral("sec"), QStringLiteral("id"), QStringLiteral("one")), nullptr);
        QVERIFY(root.Find(QStringLiteral("sec"), QStringLiteral("id"), QStringLiteral("two")));
        QCOMPARE(root.FindNodes(QStringLiteral("Sec")).Count(), 2);
        QVERIFY(!root.HasChild(QStringLiteral("\u0130ther"))); // only A-Z fold
        // Find returns a mutable node even through a const root.
        TXmlNode *sec = root.Find(QStringLiteral("sec"));
        // The existing "id" is replaced and stored under the new spelling "Id", and "y" is
        // appended; SetAttribute returns the node, so calls chain.
        sec->SetAttribute(QStringLiteral("Id"), QStringLiteral("new"))
            ->SetAttribute(QStringLiteral("y"), QStringLiteral("1"));
        QCOMPARE(describe(*sec), QStringLiteral("Sec[Id=new][y=1]"));
    }

    // Truncations and random damage of a real file: the reader always ends, and the tree can be written back.
    void malformedInputNeverCrashes()
    {
        // Every prefix is tried, from the empty input to the whole sample.
        const QByteArray sample = sampleFile();
        for (int length = 0; length <= sample.size(); ++length) {
            TMyXml xml;
            xml.LoadFromBytes(sample.left(length));
            // Writing the tree back must also finish for every prefix.
            xml.Text();
        }
        // A fixed seed makes any failing round reproducible.
        QRandomGenerator random(20120312);
        // The length is explicit because the alphabet contains a zero byte; the alphabet is
        // weighted towards markup characters.
        const QByteArray alphabet("<>/=\"' ?!&;\r\n\t\x00\xFF\xEF\xBB\xBFxa", 21);
        for (int round = 0; round < 3000; ++round) {
            QByteArray damaged = sample;
            const int changes = 1 + random.bounded(20);
            for (int i = 0; i < changes; ++i) {
                // Removals can empty the array, and bounded needs a positive bound.
                if (damaged.isEmpty())
                    damaged = "<";
                const int at = random.bounded(damaged.size());
                // Half of the bytes are fully random and half are taken from the markup alphabet.
                const char byte =
                    random.bounded(2) ? char(random.bounded(256)) : alphabet[random.bounded(alphabet.size())];
                switch (random.bounded(3)) {
                case 0:
                    damaged[at] = byte;
                    break;
                case 1:
                    damaged.insert(at, byte);
                    break;
                default:
                    // Removes one to eight bytes; QByteArray::remove clips a range that runs past
                    // the end.
                    damaged.remove(at, 1 + random.bounded(8));
                }
            }
            TMyXml xml;
            xml.LoadFromBytes(damaged);
            // Root is used without a null check, so loading must always leave a root node.
            xml.Root->Find(QStringLiteral("KovraConfig"));
            xml.Text();
        }
        // Nesting deep enough to overflow a recursive free.
        TMyXml deep;
        // 300000 unclosed openings nest that deep; the test passes only if the tree is freed
        // without running out of stack, and the outermost element becomes Root.
        deep.LoadFromBytes(QByteArray("<a>").repeated(300000));
        QCOMPARE(deep.Root->NodeName, QStringLiteral("a"));
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestMyXml)
#include "tst_myxml.moc"
