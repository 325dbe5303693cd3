/*
 * Edits gwconfig.xml through a DOM. load parses the whole file; writeConnectionElements finds or
 * appends the section and key elements and replaces their text; save writes the file back through
 * serialise. serialise walks the DOM itself with a stream writer, so quotes in text come out
 * escaped, turns every line end into CR LF and puts the fixed declaration in front. QSaveFile
 * replaces the file only once the whole text has been written.
 */
#include "connectionelements.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace kgw::ui {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Gives the first child element whose tag matches ignoring case, or a null element when none does;
// later duplicates are never looked at.
QDomElement childIgnoringCase(const QDomElement &parent, const QString &name)
{
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return {};
}

void setText(QDomDocument &document, QDomElement &element, const QString &value)
{
    // Every child goes, not only text, so an element that held markup ends up with plain text. An
    // empty value leaves the element with no children at all.
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
    if (!value.isEmpty())
        element.appendChild(document.createTextNode(value));
}

void writeNode(QXmlStreamWriter &writer, const QDomNode &node)
{
    if (node.isElement()) {
        const QDomElement element = node.toElement();
        writer.writeStartElement(element.tagName());
        const QDomNamedNodeMap attributes = element.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            writer.writeAttribute(attribute.name(), attribute.value());
        }
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
            writeNode(writer, child);
        writer.writeEndElement();
    } else if (node.isCDATASection()) {
        writer.writeCDATA(node.nodeValue());
    } else if (node.isText()) {
        writer.writeCharacters(node.nodeValue());
    } else if (node.isComment()) {
        writer.writeComment(node.nodeValue());
    } else if (node.isProcessingInstruction() && node.nodeName() != u"xml") {
        writer.writeProcessingInstruction(node.nodeName(), node.nodeValue());
    }
}

// The connection tests' reader toggles a quoted state at every double quote, in text too, so a quote must never
// appear raw in a value; the stream writer escapes it (which the document's own serialiser does not). CR LF and the
// declaration as the default file has them.
QByteArray serialise(const QDomDocument &document)
{
    QByteArray body;
    QXmlStreamWriter writer(&body);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling())
        writeNode(writer, node);
    // Surrounding whitespace is trimmed first. The two replaces then turn LF and CR LF alike into
    // CR LF without doubling, e.g. "a\r\nb\nc" becomes "a\r\nb\r\nc".
    body = body.trimmed();
    body.replace("\r\n", "\n");
    body.replace("\n", "\r\n");
    return QByteArrayLiteral("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n") + body +
           QByteArrayLiteral("\r\n");
}

QDomDocument load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path + QStringLiteral(": cannot be read: ") + file.errorString());
    QDomDocument document;
    QString error;
    int line = 0;
    const bool parsed = document.setContent(&file, &error, &line);
    file.close();
    if (!parsed)
        fail(path + QStringLiteral(": not well-formed XML (line ") + QString::number(line) + QStringLiteral("): ") +
             error);
    return document;
}

void save(const QString &path, const QDomDocument &document)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        fail(path + QStringLiteral(": cannot be written: ") + out.errorString());
    out.write(serialise(document));
    // commit moves the finished temporary file over the original; if it fails, the original stays
    // as it was.
    if (!out.commit())
        fail(path + QStringLiteral(": cannot be written: ") + out.errorString());
}

} // namespace

void writeConnectionElements(const QString &path, const QString &section,
                             const QList<QPair<QString, QString>> &keyValues)
{
    QDomDocument document = load(path);

    QDomElement root = document.documentElement();
    QDomElement sectionElement = childIgnoringCase(root, section);
    if (sectionElement.isNull())
        sectionElement = root.appendChild(document.createElement(section)).toElement();
    for (const auto &[key, value] : keyValues) {
        QDomElement keyElement = childIgnoringCase(sectionElement, key);
        if (keyElement.isNull())
            keyElement = sectionElement.appendChild(document.createElement(key)).toElement();
        setText(document, keyElement, value);
    }
    save(path, document);
}

void rewriteReadable(const QString &path)
{
    // One load and save passes every value through the stream writer, which escapes the quotes
    // another writer left raw.
    save(path, load(path));
}

} // namespace kgw::ui
