// Small text helpers of the circuit file's key values: comma-separated
// fields with quoted texts (the definition lines of "compdef" and
// "shapedef"), and blank trimming.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct KeyField {
  std::string text;
  bool quoted = false;
};

// Splits at commas and blanks between fields; a field in double quotes keeps
// its commas and blanks and loses the quotes. Empty fields between two
// commas are kept.
std::vector<KeyField> SplitFields(std::string_view value);
// Field i as a whole number (read as atoi reads it); 0 when there are fewer fields.
int FieldInt(const std::vector<KeyField>& fields, size_t i);
std::string TrimBlanks(std::string_view s);
}  // namespace kv
