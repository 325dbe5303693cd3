/*
 * Each constructor keeps the operator's message twice: as UTF-8 bytes for std::runtime_error's
 * what(), and as a QString for message(). The subclasses only add where the failure lies.
 */
#include "error.h"

namespace kgw {

// toStdString encodes the message as UTF-8, so what() and message() carry the same text.
Error::Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

Error::Error(const std::string &utf8) : std::runtime_error(utf8), m_message(QString::fromStdString(utf8)) {}

Error::Error(const char *utf8) : std::runtime_error(utf8), m_message(QString::fromUtf8(utf8)) {}

Outage::Outage(const QString &source, const QString &message) : Error(message), m_source(source) {}

Outage::Outage(const QString &source, const std::string &utf8) : Error(utf8), m_source(source) {}

RecordError::RecordError(const QString &message, const QString &table, const QString &column, const QString &row)
    : Error(message), m_table(table), m_column(column), m_row(row)
{}

ConfigError::ConfigError(const QString &message, const QString &file, const QString &element)
    : Error(message), m_file(file), m_element(element)
{}

// An Error's stored QString is used directly; any other exception's what() is decoded as UTF-8.
QString messageOf(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

} // namespace kgw
