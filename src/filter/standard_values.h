// Standard part values: a list of resistor, capacitor or inductor values
// read from a value file (".res", ".cap", ".ind"), to which the designer
// rounds every computed element; "Exact" places computed values as they are.
//
// Value file: lines, leading blanks skipped, empty lines ignored. A line
// "Tolerance", "Digits", "Multipliers", "Add" or "Remove" (any case) starts
// that block; the lines after it are the tolerance text, significant digits,
// decade multipliers, extra values, and products to leave out. The list is
// every digit times every multiplier (file order, digits outer), without the
// products equal to a Remove value, then the Add values.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct StandardValueSet {
  StandardValueSet(const char* kind, unsigned dialogKind) : kindName(kind), fileDialogKind(dialogKind) {}

  int Exact = 1;
  std::string fileName;
  std::string tolerance = "1%";
  std::string kindName;         // "Resistor", "Capacitor", "Inductor"
  unsigned fileDialogKind = 0;  // the string-table filter of the file dialog
  std::vector<double> values;

  // Builds the list from the file (nothing when Exact); an empty name
  // switches Exact on; a file that cannot be read leaves the list as it was.
  void Read();
  // The value to place for a computed one: the nearest list entry (the
  // earlier on a tie). 0, or 15055 after message 13649 when the nearest is
  // more than 10 % away (the result then holds the nearest).
  int Round(double value, double* result) const;
};

}  // namespace kv
