// The texts of the runtime's message numbers. The message library of other installs is not
// part of this system, so the texts are ours: "%s" marks where an argument goes.
#include "queryrt_internal.h"

namespace queryrt {

const char* MessageText(int number) {
  switch (number) {
    case -1000:
      return "A query parameter has an unknown type letter.";
    case -1001:
      return "Not enough memory for the query.";
    case -1002:
      return "The database driver %s cannot be loaded.";
    case -1003:
      return "The query source %s cannot be used.";
    case -1004:
      return "The query definition names no table.";
    case -1005:
      return "The join %s %s %s does not name one field.";
    case -1007:
      return "Column %s: the field %s cannot be converted.";
    case -1008:
      return "Column %s: the condition %s cannot be converted.";
    case -1009:
      return "The table %s is not joined to the others.";
    case -1010:
      return "The joins of table %s cannot be ordered.";
    case -1012:
      return "The condition %s is not accepted.";
    case -1013:
      return "The parameter text %s is not accepted.";
    case -1014:
      return "A query parameter has no value.";
    case -1016:
      return "No connection could be opened with %s.";
    case -1017:
      return "The query definition %s names no database driver.";
    case 1001:
      return "Query";
    // The retry box after a typed parameter value its type does not take.
    case 1002:
      return "The value is not a condition the query can use. OK enters it again.";
    case 1003:
      return "The value is not a text the query can use. OK enters it again.";
    case 1004:
      return "The value is not a number. OK enters it again.";
    case 1005:
      return "The value is not a date. OK enters it again.";
    case 1006:
      return "The value is not a time. OK enters it again.";
    case 1007:
      return "The value is not a date and a time. OK enters it again.";
    case 1008:
      return "The value cannot be used. OK enters it again.";
    default:
      return "";
  }
}

}  // namespace queryrt
