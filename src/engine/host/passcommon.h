#pragma once

// Helpers that both directions of a pass share: the pass's error handler, field kinds, track dates, the texts of
// the window panels, and the small conversions the passes build their SQL with.

#include "dataset/clientdataset.h"
#include "passhost.h"
#include "passreport.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace kgw {

inline constexpr QLatin1String ForwardArrow{" --> "};  // values flow from Kovra to the gateway
inline constexpr QLatin1String BackwardArrow{" <-- "}; // values flow from the gateway back into Kovra

// The handler around a whole direction: " Error : " + message to the error pane, then ReportConnections.
void HandlePassError(PassHost &host, const QString &message);

// The gateway and the Kovra connection test (both always run); each failed test clears FConnectionReady and adds its
// disconnect line. True when both databases answered.
bool ReportConnections(PassHost &host);

// One direction of a pass: runs `pass` only when the mapping store file exists and the connections are ready, and
// wraps it in HandlePassError. The report says what the direction did.
DirectionReport RunDirection(PassHost &host, void (*pass)(PassHost &, DirectionReport &));

// How the passes treat a field's type: small integer, integer, float and currency are numeric; date, time and
// date-time are dates; everything else (large integer, BCD, memo, ...) counts as text.
enum class FieldKind { Numeric, Date, Text };
FieldKind fieldKindOf(FieldType type);

// True when the tracking row's event time lies before the track date (midnight of that day). An empty event time
// counts as before any track date.
bool isBeforeTrackDate(const Field &eventTime, const QDate &trackDate);

// The text as an integer the way the passes convert order numbers and track values: surrounding blanks are allowed,
// anything else that is not a whole number raises "'text' is not a valid integer value".
qint64 textToInteger(const QString &text);

// A tracking row's lab order number, which goes into SQL text: only a whole number is ever accepted, so a value such
// as "5001 or 1=1" can never widen a select. Raises naming the value otherwise (blank and NULL included).
qint64 labOrderNumberOf(const QString &text);

// "select * from " + table + " where lab_order_number=" + number + " ": the rows of one lab order (table untrimmed).
QString orderRowsSql(const QString &table, qint64 orderNumber);

// " (" + source + arrow + target + ") " + position + " of " + count + " Tables", both names trimmed.
QString tablesInfoText(const QString &source, const QString &arrow, const QString &target, int position, int count);

// "Data file.. " + the full path of gwdata.data.
QString dataFileText();

// The current table mapping's `mapping_fields` into `fieldMappings`, and a second copy made from its packet into
// `fieldMappingsCopy` (each walk of the record transfers keeps its own position).
void LoadFieldMappings(ClientDataSet &tableMappings, ClientDataSet &fieldMappings, ClientDataSet &fieldMappingsCopy);

// Field-mapping flags as the passes read them.
bool isLocateField(ClientDataSet &fieldMappings); // Acheck, trimmed, is "Y"

// The key that pairs a row of one side with a row of the other: the other side's field names and this row's values.
struct LocateKey {
    QStringList fields;
    QVariantList values;
    bool hasEmptyValue = false; // a key field of this row that is NULL or blank: the row is passed over
};
enum class KeyResult { Ready, Stopped };
// Adds `field`'s value of the current row to the key as pairing compares it: a whole number for a numeric field, text
// for any other; a NULL or blank value marks the key.
void appendKeyValue(const Field &field, LocateKey &key);
// Moves `rows` to the row of the key; false when none matches or the key has no field.
bool locateByKey(ClientDataSet &rows, const LocateKey &key);
bool usesTrackRows(ClientDataSet &fieldMappings); // TransferType, upper-cased (not trimmed), is "TRACK"
// A track row applies at `eventType`: Track equals it exactly and it is an enabled fixed value.
bool trackRowApplies(ClientDataSet &trackRows, const QString &eventType);
// TrackEnable (trimmed, upper-cased) is "Y" and TrackType (trimmed, upper-cased) is "FIXVALUE".
bool isEnabledFixedValue(ClientDataSet &trackRows);

// A table mapping takes part in the passes when `activate` is exactly "Y"; its kind is `SyncType` upper-cased but
// not trimmed ("TRACK", "DATA").
bool isActiveMapping(ClientDataSet &tableMappings);
QString syncTypeOf(ClientDataSet &tableMappings);

} // namespace kgw
