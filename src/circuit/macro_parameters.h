// Macro parts and their parameters: where a macro's circuit file is found,
// the parameter list its ".PARAMETERS" statement declares, and the two forms
// a part carries its values in: "Param:NAME" attributes (files from 7.00)
// and the version-6 and -5 "VALUE" text, the macro name followed by the
// values in parentheses ("amp(1,2)").
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kv {

struct CircuitDocument;
struct SchematicItem;

// Splits a macro argument list (the text after "(") at the commas outside
// parentheses up to the ")" that closes it; items are trimmed and " =" becomes
// "=". The count, or -1 when other text than blanks follows the ")".
int SplitMacroArguments(std::vector<std::string>& out, const std::string& text);

// The macro file a FILE name stands for: a path as given, else the name in
// the data folders and then in the circuit's own folder, each without
// extension tried with ".MAC" then ".CIR"; letter case is ignored. "" when
// no such file exists.
std::string FindMacroFile(const std::string& name, const std::string& circuitPath);

// The declaration of a macro's parameters: the text after the "(" of the
// first ".PARAMETERS" statement of its circuit (a free text holding one
// wins over the text area), at most 300 characters; "" when the macro file
// is not found or declares none.
std::string GetMacroParameterList(const std::string& macroName, const std::string& circuitPath);

// The declared names (upper case) and their defaults ("" when none).
std::vector<std::pair<std::string, std::string>> DeclaredMacroParameters(const std::string& list);

// A macro part's value for files before 7.00: its FILE text, followed, when
// the macro declares parameters, by the value of each (its "Param:" attribute,
// else the declared default, else empty) in parentheses.
std::string BuildOldMacroValue(const SchematicItem& part, const std::string& circuitPath);

// The reverse for a circuit read from a file before 7.00: each macro part's
// VALUE text becomes its FILE attribute (keeping the VALUE attribute's
// display flags, font and offset) and one "Param:" attribute per declared
// parameter with the value in its position (empty when fewer are given).
void ConvertOldMacroValues(CircuitDocument& doc, const std::string& circuitPath);

}  // namespace kv
