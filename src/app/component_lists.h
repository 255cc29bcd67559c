// What the Component Editor and its two wizards share: the kind queries
// that name a kind's attributes, the lists of shapes, kinds and palettes,
// and the list of components or shapes with their memos.
#pragma once

#include <string>

namespace kv {

struct ComponentDef;
namespace platform {
class CControl;
class CListCtrl;
}  // namespace platform

// A kind's attributes: whether it names a model (MODEL, or TIMING MODEL for
// digital kinds), its value attribute (VALUE, FILE ...), and the attribute
// a part takes the component's name in (the model, else for "Macro" and
// "Subckt" the value attribute; empty for none).
bool KindHasModel(int kind);
std::string KindModelAttribute(int kind);
std::string KindValueAttribute(int kind);
bool KindAllowsValueAttribute(int kind);
std::string KindAssignNameAttribute(int kind);
bool KindAllowsPartAttribute(int kind);
// A kind whose parts need a file: a model, a subcircuit or a macro.
bool KindNeedsFile(int kind);

// List or combo box fillers; every entry carries its shape, kind row or
// palette number.
void FillShapeList(platform::CControl* list);
void FillDefinitionList(platform::CControl* list);
void FillPaletteList(platform::CControl* list);

// The three-column list of components ("Name", "Shape", "Memo") or of
// shapes ("Shape", "Component Name", "Memo"). Rows are the definitions
// whose use count is set; count 2 selects the row.
class ComponentListView {
 public:
  enum class Mode { Components, Shapes };
  void Attach(platform::CListCtrl* list, Mode mode);
  // The marked definitions in library and list order, after an "Unknown"
  // row for the "Component Not Found" placeholder when asked; the number of
  // rows.
  int FillMarked(bool unknownRow);
  // Every shape once: the first definition of each shape gives its row,
  // then the shapes no definition uses.
  void FillShapes();
  // What the first selected row carries (a definition, or a shape), or none.
  void* Selected() const;

 private:
  platform::CListCtrl* list_ = nullptr;
  Mode mode_ = Mode::Components;
  void AddRow(const std::string& first, const std::string& second, const std::string& memo, void* item, bool select);
};

// The use marks of every shape and the use counts of every definition are
// cleared.
void ClearComponentAndShapeMarks();

}  // namespace kv
