#pragma once

// How field values are held (one QVariant per value, of the type the field kind implies) and converted.

#include "clientdataset.h"

namespace kgw::values {

// Turns `value` into the form the field holds. Empty text makes a numeric, boolean or date field null. Throws with a
// clear message when the value does not fit the field.
QVariant coerce(const FieldDef &def, const QVariant &value);

QString toString(const FieldDef &def, const QVariant &value);
qint64 toInteger(const FieldDef &def, const QVariant &value);
double toFloat(const FieldDef &def, const QVariant &value);
QDateTime toDateTime(const FieldDef &def, const QVariant &value);
QByteArray toBytes(const FieldDef &def, const QVariant &value);

// How a message shows a value: a number as its shortest exact text, a date and time as the passes write them.
QString shownInMessage(const QVariant &value);

// Text the platform accepts for dates: "yyyy-MM-dd", "dd/MM/yyyy", each with an optional time.
QDateTime parseDateTimeText(const QString &text);

// Appends an exact, type-aware image of a held value to `key` (for Locate's hash index and change detection).
void appendKey(QString &key, const QVariant &value);
// The held value as Locate compares it: decimals without trailing fraction zeros ("12.50" finds "12.5").
QVariant keyValue(const FieldDef &def, const QVariant &value);
bool sameValue(const QVariant &a, const QVariant &b);
// Orders two held values of the same field (null first).
int compare(const QVariant &a, const QVariant &b);

// Round half to even, as the platform rounds a float read as an integer.
qint64 roundHalfEven(double value);

// Day numbering of the platform's date-time as a double (1899-12-30 is 0).
double toOleDate(const QDateTime &value);
QDateTime fromOleDate(double value);

} // namespace kgw::values
