// Part names: the automatic names handed out from one counter per prefix
// letter (R1, R2 ... Part1 for kinds without a letter), the counters kept in
// step with the names present, and Rename Components, which numbers the
// parts afresh page by page, top to bottom and left to right, and carries
// the new names into the texts that refer to them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

struct CircuitAnalysisState;
struct CircuitDocument;
struct GridText;
struct SchematicItem;

// Counters 0-25 the letters A-Z; the last one kinds without a letter and
// names that begin with a blank.
constexpr int kPartNameCounters = 27;

struct PartNameCounters {
  int counter[kPartNameCounters] = {};

  // The next automatic name of a kind; the counter advances (a Tie repeats
  // the counter's name: ties of one name are one node).
  std::string NextPartName(int kind);
  // Raises the counter of the name's letter to its trailing number.
  void CountPartName(const SchematicItem& item);
  void Recount(const CircuitDocument& doc);
  // Gives a part its PART attribute (value shown) with the next name.
  void AddPartAttr(SchematicItem& item);
};

// Parts whose names are numbered: not the null or blank kinds and not the
// kinds without models (short, ground, jumper, tie).
bool IsRenameable(const SchematicItem& item);

// Replaces every whole-token occurrence of `from` (case-insensitive) by `to`.
// With a mask (a copy of the text before the first of a series of
// replacements, kept aligned), text put in by an earlier replacement is not
// matched again, so a series of pairs can swap names. True when changed.
bool ReplaceNameTokens(std::string& text, std::string* mask, std::string_view from, std::string_view to);

// Graphic objects first, then parts and wires by row and column of their
// first point; equal places keep their order.
void SortItemsByPosition(CircuitDocument& doc);

// Numbers every renameable part afresh and rewrites the names in the parts'
// VALUE, FREQ, LAPLACE and INDUCTORS texts, in the .DEFINE, .IC, .NODESET,
// .PARAM and .FUNC statements of the text area and grid texts, and in the
// analyses: curve expressions, noise input and output, DC sweep names and
// the parts stepped.
void RenameComponents(CircuitDocument& doc, PartNameCounters& counters);

// The numbers that copied node names took during one box command: per base
// text (letter case aside) the last number handed out.
struct TextCounters {
  std::vector<std::pair<std::string, long long>> entries;
};

// Numbers a copied text that names a node (a flag; a node-name text only
// while `textIncrement` is on): a base that this command numbered already
// takes its next number; otherwise the trailing number goes up until no
// other text carries the name, and the base is noted in `counters` (when
// given). A text without a number counts as 0.
void UniquePartName(const CircuitDocument& doc, GridText& text, TextCounters* counters, bool textIncrement);

// The texts of the analyses that name parts: curve X and Y expressions, the
// AC noise input and output, the DC sweep names and the stepped parts.
std::vector<std::string*> AnalysisPartNameTexts(CircuitAnalysisState& analysis);

// Rename Defines: each .DEFINE symbol (text area and grid texts) that a node
// name also uses (a flag or node-name text, letter case aside) is renamed
// with underscores in front until no node name uses it. The pairs (old, new).
std::vector<std::pair<std::string, std::string>> ConflictingDefines(const CircuitDocument& doc);
// Puts the new symbols in the parts' attributes (PART aside) and in the
// naming statements of the text area and the grid texts.
void RenameDefines(CircuitDocument& doc, const std::vector<std::pair<std::string, std::string>>& renames);

}  // namespace kv
