#pragma once

// How a value goes into a receiving field unchanged: the one place that decides, for both directions. A value that
// the field cannot hold as it is (more decimal places than it keeps, a fraction into a whole number, digits a double
// cannot hold, a time of day into a date, a date into a time of day) raises ValueDoesNotFit naming the value, the
// field and what the field keeps, instead of being rounded, cut or converted on its way. What no field of the kind
// can hold (text that is no number into a number, a number out of the field's range, text longer than the field)
// is refused by the field itself when it is set.

#include "config/error.h"
#include "dataset/clientdataset.h"

namespace kgw {

class ValueDoesNotFit : public RecordError {
public:
    using RecordError::RecordError;
};

// Sets `into` to `value`, held as a field of type `fromType` holds it (a decimal field holds its value as text).
void PutExactly(Field into, FieldType fromType, const QVariant &value);

} // namespace kgw
