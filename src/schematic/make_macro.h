// Make Macro's rules that work on texts alone: the model statements a new
// macro takes from its circuit, and the naming of its pins.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct GridText;

// The .MODEL and .DEFINE statements of a text area that lie outside any
// .SUBCKT block, with their "+" continuation lines, each line ending in
// CR LF.
std::string MacroModelStatements(const std::string& textArea);

// Names the pin texts in order: an empty text becomes "Pin<n>" (n from 1);
// a text that another pin has too (case ignored) raises n and is named
// again so. The number is never reset within one call.
void NameMacroPins(std::vector<GridText*>& pins);

}  // namespace kv
