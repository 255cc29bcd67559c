// Edit > Find over a schematic: a text looked for among part names, node
// names, attribute texts, component types and grid texts (or all of them,
// round in that ring), each hit shown in turn; Repeat Last Find goes on
// with the last text. The last texts are kept with their categories in the
// settings file.
#pragma once

#include <string>

namespace kv {

class CCirDraw;
class CKeyFile;

// The categories, as the radio buttons 5700-5705 order them.
enum FindCategory : int { kFindPartName = 0, kFindNodeName, kFindAttributeText, kFindComponentType, kFindGridText,
                          kFindAll, kFindCategoryCount };

// One search step: the next hit from where the category's cursor stands
// (from the start with `restart`), shown on the schematic; "No items
// found." unless quiet. True when something was found.
bool SearchSchematic(CCirDraw& view, const std::string& text, int category, bool restart, bool quiet, bool exact);

// Find (the dialog, then a search from the start) and Repeat Last Find
// (the next hit of the last text, or the dialog when there is none).
void RunSchematicFind(CCirDraw& view, bool openDialog);

// The history of searches: "Last Used Schematic Search Text" of the
// settings file, keys SEARCH_n and TYPE_n (the category's letter).
int SerializeSchematicSearchTexts(CKeyFile& file);
// Forgets the texts, the cursors and the history (a test starts afresh).
void ResetSchematicFind();

}  // namespace kv
