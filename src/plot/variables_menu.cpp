/*
 * Builds the menu that offers the variables, constants, functions, operators and stored curves of
 * an expression, then turns a chosen command back into the text to insert. The two halves are tied
 * together by the ids record: building fills its text, function and picker tables while it appends
 * menu entries, and MenuVariableText looks the command up in those same tables. A command is a
 * table's first number plus the entry's index, so an entry and its text must be added together and
 * in the same order. Building has to come first, and the ids must be kept as long as the menu can
 * be used.
 */
#include "plot/variables_menu.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "circuit/node_names.h"
#include "platform/menu.h"
#include "plot/curve_rows.h"
#include "plot/user_waveform_store.h"

namespace kv {

namespace {

// The function commands end just below the first variable command, so the two ranges can't
// overlap: 3400 to 3499 holds 100 functions, while the variable range has no upper bound here.
constexpr unsigned kFirstVariable = 3500, kFirstFunction = 3400, kLastFunction = 3499, kExpandCommand = 17114;
constexpr int kNodesPerColumn = 10;
constexpr const char* kAnalysisVariables[] = {"T", "TIME", "TMIN", "TMAX", "F", "FMIN", "FMAX",
                                              "GMIN", "VT", "TEMP", "S", "RND"};
constexpr const char* kConstants[] = {"E", "J", "PI", "TRUE", "FALSE"};

// The submenus of the curve functions, and the functions each holds; a
// function named in none goes under "&Miscellaneous".
struct FunctionGroup {
  const char* title;
  std::initializer_list<const char*> names;
};
// An index into kFunctionGroups; it must change with the table when a group is inserted or moved
// before "&Miscellaneous".
constexpr int kMiscellaneousGroup = 5;
const FunctionGroup kFunctionGroups[] = {
    {"&Complex", {"RE", "REAL", "IM", "IMG", "IMAG", "MAG", "M", "PH", "PHASE", "P", "GD", "CONJ", "DB"}},
    {"&DSP", {"HARM", "FFT", "IFT", "PSD", "CMUL", "CS", "CC", "AS", "AC", "COH", "THD", "IHD"}},
    {"Ca&lculus", {"SUM", "DEL", "DDT", "DD", "SDT", "SD", "DER"}},
    {"&Bessel", {"J0", "J1", "JN", "Y0", "Y1", "YN"}},
    {"&Series", {"SERIES", "FACT"}},
    {"&Miscellaneous", {}},
    {"B&oolean", {"IF", "CHANGED", "CHANGED_LH", "CHANGED_HL", "DIFD"}},
    {"&Trigonometric", {"SIN", "COS", "TAN", "COT", "SEC", "CSC", "ASIN", "ACOS", "ATN", "ARCTAN", "ATAN", "ATAN2",
                        "ACOT", "ASEC", "ACSC"}},
    {"&Hyperbolic", {"SINH", "COSH", "TANH", "COTH", "SECH", "CSCH", "ASINH", "ACOSH", "ATANH", "ACOTH", "ASECH",
                     "ACSCH"}},
    {"&Logarithmic / Exponential", {"PWR", "PWRS", "POW", "LOG", "LOG10", "LN", "EXP"}},
};

// A linear, case-sensitive search in which the first group naming the function wins. The result
// indexes the popup array in BuildVariablesMenu, so it must stay a valid group index.
int FunctionGroupOf(const std::string& name) {
  for (size_t g = 0; g < std::size(kFunctionGroups); ++g)
    for (const char* n : kFunctionGroups[g].names)
      if (name == n) return int(g);
  return kMiscellaneousGroup;
}

// The device-variable categories of the menu, in its order: title, the
// expression language's category, its list-picker command, and the
// analyses that offer it (bit per analysis).
struct DeviceCategory {
  const char* title;
  int category;
  unsigned command;
  unsigned analyses;
};
// Each bit is 1 shifted by the analysis number: 0 transient, 1 AC, 2 DC.
constexpr unsigned kTransient = 1, kAc = 2, kDc = 4;
constexpr DeviceCategory kDeviceCategories[] = {
    {"Device Voltages", 11, 205, kTransient | kAc | kDc}, {"Device Currents", 12, 206, kTransient | kAc | kDc},
    {"Device Energy", 21, 208, kTransient},               {"Device Power", 20, 209, kTransient | kDc},
    {"Resistances", 19, 207, kTransient},                 {"Charges", 15, 210, kTransient},
    {"Capacitances", 16, 211, kTransient},                {"Fluxes", 17, 212, kTransient},
    {"Inductances", 18, 213, kTransient},                 {"B Fields", 13, 214, kTransient},
    {"H Fields", 14, 215, kTransient},
};

}  // namespace

void BuildVariablesMenu(platform::CMenu& menu, VariablesMenu& ids, int analysis, bool withExpand,
                        const VariablesMenuCircuit& circuit) {
  // The text is pushed first, so its index is size - 1. With empty ids, the twelve analysis
  // variables take 3500 ("T") to 3511 ("RND").
  auto add = [&](platform::CMenu* m, const std::string& text, unsigned flags = 0) {
    ids.texts.push_back(text);
    m->AppendMenu(platform::MF_STRING | flags, kFirstVariable + unsigned(ids.texts.size() - 1), text);
  };
  // A list too long for a menu is one entry that opens the list picker.
  auto addList = [&](platform::CMenu* parent, const std::string& title, unsigned pickCommand,
                     const std::vector<FunctionMenuEntry>& entries) {
    if (entries.empty()) return;
    // A list of exactly kMenuEntriesMax entries still becomes a submenu. A longer one goes to the
    // picker, where column breaks no longer matter and the texts are found by the pick command
    // instead of an index.
    if (int(entries.size()) > kMenuEntriesMax) {
      auto& picker = ids.pickers[pickCommand];
      picker.first = title;
      for (const FunctionMenuEntry& e : entries) picker.second.push_back(e.text);
      parent->AppendMenu(platform::MF_STRING, pickCommand, title + "...");
      return;
    }
    platform::CMenu* sub = parent->AppendPopup(title);
    for (const FunctionMenuEntry& e : entries) add(sub, e.text, e.newColumn ? platform::MF_MENUBREAK : 0u);
  };
  if (withExpand) menu.AppendMenu(platform::MF_STRING, kExpandCommand, "&Expand...");
  platform::CMenu* variables = menu.AppendPopup("Variables");
  platform::CMenu* analysisVariables = variables->AppendPopup("&Analysis Variables");
  for (const char* v : kAnalysisVariables) add(analysisVariables, v);
  // The node voltages from the last node to the first, ten to a column.
  std::vector<FunctionMenuEntry> nodes;
  // The test compares before the decrement, so entry 0 is left out: with four nodes, 3, 2 and 1
  // are visited. An empty list ends at once. Columns count the names kept, so the eleventh one
  // listed starts a new column.
  for (size_t i = circuit.analogNodes.size(); i-- > 1;)
    if (!IsAuxiliaryNodeName(circuit.analogNodes[i]))  // no expression can name the program's own
      nodes.push_back({"V(" + circuit.analogNodes[i].substr(0, 90) + ")",
                       !nodes.empty() && nodes.size() % kNodesPerColumn == 0});
  addList(variables, "Node Voltages", kPickNodeVoltages, nodes);
  std::vector<FunctionMenuEntry> states;
  for (size_t i = circuit.digitalNodes.size(); i-- > 0;)
    states.push_back({"D(" + circuit.digitalNodes[i].substr(0, 90) + ")",
                      !states.empty() && states.size() % kNodesPerColumn == 0});
  addList(variables, "Digital States", kPickDigitalStates, states);
  // An analysis outside 0 to 2 gives no bit, and with it no device category. In AC the bit is 2,
  // which "Device Power" (1 | 4 = 5) lacks, so that list is skipped.
  const unsigned bit = analysis >= 0 && analysis < 3 ? 1u << analysis : 0u;
  for (const DeviceCategory& c : kDeviceCategories) {
    if (!(c.analyses & bit)) continue;
    std::vector<FunctionMenuEntry> entries;
    BuildFunctionMenu(c.category, circuit.parts, analysis, 1, &entries);
    addList(variables, c.title, c.command, entries);
  }
  if (analysis == 1) {
    platform::CMenu* noise = variables->AppendPopup("NOISE");
    add(noise, "INOISE");
    add(noise, "ONOISE");
  }
  platform::CMenu* constants = menu.AppendPopup("&Constants");
  for (const char* c : kConstants) add(constants, c);
  if (!circuit.symbols.empty()) {
    platform::CMenu* symbols = menu.AppendPopup("Symbolics");
    for (const std::string& symbol : circuit.symbols) add(symbols, symbol);
  }
  // The curve functions of the expression language by kind, each kind in
  // table order.
  platform::CMenu* functions = menu.AppendPopup("&Functions");
  platform::CMenu* groups[std::size(kFunctionGroups)];
  // The popups are created before any function is sorted in, which fixes their order whatever the
  // order of the functions. The pointers must stay valid while further popups are appended.
  for (size_t g = 0; g < std::size(kFunctionGroups); ++g) groups[g] = functions->AppendPopup(kFunctionGroups[g].title);
  for (const std::string& name : CurveFunctionNames()) {
    // Stops after 100 functions; one more would get 3500, the command of the first variable.
    if (ids.functions.size() > kLastFunction - kFirstFunction) break;
    ids.functions.push_back(name);
    groups[FunctionGroupOf(name)]->AppendMenu(platform::MF_STRING,
                                              kFirstFunction + unsigned(ids.functions.size() - 1), name);
  }
  // Operators are recognised later by lying between firstOperator and firstCurve, so the first
  // mark is taken before any operator text is pushed and the second after the last one.
  ids.firstOperator = kFirstVariable + unsigned(ids.texts.size());
  std::vector<FunctionMenuEntry> operators;
  BuildFunctionMenu(0, {}, analysis, 3, &operators);
  platform::CMenu* ops = menu.AppendPopup("&Operators");
  for (const FunctionMenuEntry& o : operators) {
    const std::string& shown = o.text;
    std::string text;
    // A menu shows "&&" as a single ampersand. The first of such a pair is dropped here, so "&&"
    // is inserted as "&" while the menu keeps the doubled form.
    for (size_t k = 0; k < shown.size(); ++k)
      if (!(shown[k] == '&' && k + 1 < shown.size() && shown[k + 1] == '&')) text += shown[k];
    ids.texts.push_back(text);
    ops->AppendMenu(platform::MF_STRING | (o.newColumn ? platform::MF_MENUBREAK : 0u),
                    kFirstVariable + unsigned(ids.texts.size() - 1), shown);
  }
  // The curves stored in the user waveform files of the data folders.
  ids.firstCurve = kFirstVariable + unsigned(ids.texts.size());
  // The base is kFirstVariable, not firstCurve, because the curve commands are counted by their
  // index in the whole text table.
  BuildCurveMenus(menu, kFirstVariable, ids.texts);
}

// Tries functions, then pickers, then plain texts, and returns false when the command belongs to
// none or the picker yields nothing. A function wraps the current text, so replaceAll tells the
// caller to replace it all; the other kinds are only inserted.
bool MenuVariableText(const VariablesMenu& ids, unsigned command, const std::string& current, const std::string& xText,
                      const PickVariableFn& pick, std::string* insert, bool* replaceAll) {
  *replaceAll = false;
  if (command >= kFirstFunction && command <= kLastFunction && command - kFirstFunction < ids.functions.size()) {
    *insert = WrapInCurveFunction(current, ids.functions[command - kFirstFunction], xText.empty() ? "?" : xText);
    *replaceAll = true;
    return true;
  }
  if (auto p = ids.pickers.find(command); p != ids.pickers.end()) {
    *insert = pick ? pick(p->second.first, p->second.second) : std::string();
    return !insert->empty();
  }
  // The lower bound is tested first because the unsigned subtraction would wrap round for a
  // smaller command.
  if (command < kFirstVariable || command - kFirstVariable >= ids.texts.size()) return false;
  const std::string& text = ids.texts[command - kFirstVariable];
  const bool isOperator = command >= ids.firstOperator && command < ids.firstCurve;
  *insert = isOperator ? " " + text + " " : text;
  return true;
}

}  // namespace kv
