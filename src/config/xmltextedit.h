#pragma once

// An XML settings file changed in place. The text is kept as it was read; setting a value replaces only the characters
// of that value (or inserts the attribute or element that was missing), so every other byte of the file, its
// layout, comments and line breaks included, stays exactly as it was. gwconfig.xml is edited this way: operators
// and older versions wrote it by hand and with other writers, and a save must never reformat what it did not change.
//
// Sections are child elements of the document element; keys are either attributes of a section (the settings
// store's layout, names matched exactly) or child elements of a section holding the value as text (the layout the
// program connects with, names matched ignoring the case of ASCII letters, as the program's own reader does).
// Errors are ConfigError naming the file.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

namespace kgw {

class XmlTextEdit {
public:
    // Reads `bytes`: UTF-8, or UTF-8 / UTF-16 with a byte order mark, as the program's reader takes them. Throws,
    // naming `fileName`, when they are not well-formed XML. Bytes that are not text in those encodings still read
    // (with replacement characters), but every change then throws: writing them back would alter the rest.
    XmlTextEdit(const QByteArray &bytes, const QString &fileName);

    // The document in the encoding it was read in, with its byte order mark if it had one.
    QByteArray bytes() const;

    // Attribute `key` of the first child element named `section` of the document element; nullopt when either is
    // missing.
    std::optional<QString> attribute(const QString &section, const QString &key) const;
    // Sets it, appending the section element as the document element's last child and the attribute after the
    // section's last one when they are missing.
    void setAttribute(const QString &section, const QString &key, const QString &value);

    // Replaces the content of key element `key` of section `section` with `value` as text, appending the section or
    // the key element (after the section's last child, indented like it) when missing. Comments and processing
    // instructions inside the key element stay as they are; the value takes the place of its old text.
    void setElementText(const QString &section, const QString &key, const QString &value);

private:
    struct Element {
        QString name;
        QList<QPair<QString, QString>> attributes; // decoded values
        int parent = -1;
        qsizetype start = 0;       // the "<" of the start tag
        qsizetype startTagEnd = 0; // just after the start tag's ">"
        qsizetype endTagStart = 0; // the "<" of the end tag; startTagEnd for an empty-element tag
        qsizetype end = 0;         // just after the end tag
        bool selfClosing = false;
        QList<QPair<qsizetype, qsizetype>> notes; // comments and processing instructions directly inside: from, to
    };
    enum class Encoding { Utf8, Utf8WithMark, Utf16LE, Utf16BE };

    void scan();
    int documentElement() const;
    int child(int parent, const QString &name, bool ignoreAsciiCase) const;
    int lastChild(int parent) const;
    int ensureChild(int parent, const QString &name, bool ignoreAsciiCase);
    void appendChild(int parent, const QString &markup);
    QString indentOf(int element) const;
    void replace(qsizetype from, qsizetype to, const QString &text);
    QString contentKeepingNotes(const Element &element, const QString &text) const;
    void checkChangeable() const;

    QString m_fileName;
    QString m_text;
    Encoding m_encoding = Encoding::Utf8;
    QString m_newline;
    QString m_unchangeable;          // why the text cannot be changed without altering the rest of it
    std::vector<Element> m_elements; // in document order
};

} // namespace kgw
