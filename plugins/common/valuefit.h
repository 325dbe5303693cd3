#pragma once

// Whether the server would store a value in a column exactly as it is. The strict sql_mode of the sessions refuses
// what does not fit at all (a number out of range, text that is too long or has a character the column's character
// set lacks), but the server rounds or cuts some values quietly, with a note at most: more decimals than a DECIMAL
// keeps, a fraction into an integer column, digits a FLOAT cannot hold, a time of day into a DATE, fractions of a
// second into a DATETIME without them. Such a value is refused here, before it is sent, naming the column, the
// value and what the column keeps: a lab value that changes on its way is worse than one that does not arrive.

#include "config/error.h"
#include "tablecatalog.h"

#include <QVariant>

namespace kgw::plugin {

class ValueDoesNotFit : public RecordError {
public:
    using RecordError::RecordError;
};

// Raises ValueDoesNotFit when `value` (not null) would be stored in `column` otherwise than it is.
void requireExactFit(const TableColumn &column, const QVariant &value);

} // namespace kgw::plugin
