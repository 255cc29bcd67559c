/*
 * Walks the document window list and hands a callback the parts of each schematic, then those its
 * two undo lists hold, and last the clipboard's parts with a null view.
 */
#include "schematic/open_parts.h"

#include "schematic/clipboard.h"
#include "schematic/schematic_view.h"
#include "ui/frame_view.h"
#include "ui/undo_record.h"

namespace kv {

void ForEachSchematicWindow(const std::function<void(CCirDraw&)>& visit) {
  // The next link is read after the visit returns, so a visit must not destroy its window.
  for (CDraw* view = GetDocWindowList().head; view; view = view->nextDocument)
    if (auto* schematic = dynamic_cast<CCirDraw*>(view)) visit(*schematic);
}

void ForEachOpenPart(const std::function<void(SchematicItem&, CCirDraw*)>& visit) {
  ForEachSchematicWindow([&](CCirDraw& view) {
    for (auto& item : view.doc.items)
      if (item->kind == kItemPart) visit(*item, &view);
    auto steps = [&](std::vector<std::unique_ptr<UndoRecord>>& list) {
      for (auto& step : list)
        if (step && step->extra) step->extra->ForEachPart([&](SchematicItem& part) { visit(part, &view); });
    };
    steps(view.undoList);
    steps(view.replacedUndo);
  });
  for (auto& item : GetSchematicClipboard().items)
    if (item->kind == kItemPart) visit(*item, nullptr);
}

}  // namespace kv
