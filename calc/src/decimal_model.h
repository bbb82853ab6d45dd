// calcmpl's numbers: decimal text in values and code items, computed by numlib's decimal
// kind through the table the binding hands over.
#pragma once
#include "core.h"
#include "numlib/numlib.h"

namespace fcl {

// The model over api (the decimal table of numlib); api must be set before the model is used.
const NumberModel& DecimalModel();
void SetDecimalApi(const NumApi* api);

}  // namespace fcl
