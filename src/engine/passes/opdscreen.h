#pragma once

#include "engine/host/passhost.h"
#include "recordwalk.h"
#include "screeninglinks.h"

#include <QList>
#include <QString>

namespace kgw {

// The opdscreen column that a screening code (sys_lab_link.sys_lab_code_id) feeds; empty for a code without one.
QString OpdScreenColumn(qint64 screeningCode);

// Writes a lab result into the screening column of the lab order's visit (Kovra opdscreen), when the lab item is
// linked to exactly one screening code that has a column. A column that opdscreen lacks, or a result the column
// cannot take, gives "Fields <column> ในตาราง opdscreen ไม่มี " in the error pane and nothing is written. Errors of the
// reads (also a read that could not be made) and of the final change raise.
void UpdateOpdScreen(PassHost &host, qint64 LabOrderNumber, qint64 LabItemsCode, const QString &ResultText);

// UpdateOpdScreen for each offer, in order, with the same lines and the same end: the offers of one lab order share
// its visit and its screening row, which are read once, and the row's changes are sent once. The items' links come
// from `links`, which reads those it does not know yet.
void UpdateOpdScreens(PassHost &host, ScreeningLinks &links, const QList<ScreeningOffer> &offers);

} // namespace kgw
