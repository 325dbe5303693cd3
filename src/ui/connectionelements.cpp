#include "connectionelements.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace kgw::ui {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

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
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
    if (!value.isEmpty())
        element.appendChild(document.createTextNode(value));
}

} // namespace

void writeConnectionElements(const QString &path, const QString &section,
                             const QList<QPair<QString, QString>> &keyValues)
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

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        fail(path + QStringLiteral(": cannot be written: ") + out.errorString());
    out.write(document.toByteArray(2));
    if (!out.commit())
        fail(path + QStringLiteral(": cannot be written: ") + out.errorString());
}

} // namespace kgw::ui
