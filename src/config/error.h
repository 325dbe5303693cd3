#pragma once

// The program's one exception type, and the few kinds of failure that a caller must tell apart:
//   Outage       a database or a connector library that cannot be reached or used: the work at hand is not at
//                fault, so nothing is counted against it, and the direction ends until the next pass;
//   RecordError  a record that cannot be carried as it is: counted against the event it belongs to;
//   ConfigError  settings that cannot be used, naming the file and the element.
// Anything else that fails is an Error of no particular kind. Every message is for the operator: message() holds it,
// and what() gives the same text in UTF-8 to code that knows only std::exception (a log line, a connector library's
// error text).

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace kgw {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message);
    // A message that arrives as UTF-8 bytes (the client library's, another library's): what() keeps them as they are.
    explicit Error(const std::string &utf8);
    explicit Error(const char *utf8);

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

class Outage : public Error {
public:
    // `source` names what did not answer: a database ("Kovra", "gateway") or a library file.
    Outage(const QString &source, const QString &message);
    Outage(const QString &source, const std::string &utf8);

    const QString &source() const noexcept { return m_source; }

private:
    QString m_source;
};

class RecordError : public Error {
public:
    // Each of the places may be empty where the code that raises does not know it; the message says the rest.
    explicit RecordError(const QString &message, const QString &table = QString(), const QString &column = QString(),
                         const QString &row = QString());

    const QString &table() const noexcept { return m_table; }
    const QString &column() const noexcept { return m_column; }
    const QString &row() const noexcept { return m_row; }

private:
    QString m_table;
    QString m_column;
    QString m_row;
};

class ConfigError : public Error {
public:
    // `element` is the element's path below the document element ("KovraConfig/PORT"), empty for the file as a whole.
    ConfigError(const QString &message, const QString &file, const QString &element = QString());

    const QString &file() const noexcept { return m_file; }
    const QString &element() const noexcept { return m_element; }

private:
    QString m_file;
    QString m_element;
};

// The operator's text of any exception: an Error's message, the UTF-8 what() of any other.
QString messageOf(const std::exception &error);

} // namespace kgw
