// What a click finds in a schematic pane: selected items before the rest,
// a grid text before an unselected part under it; attribute and grid texts
// only while they are shown.
#include <gtest/gtest.h>

#include "schematic/box_commands.h"
#include "schematic/hit_test.h"
#include "schematic/inplace_edit.h"
#include "schematic_window_fixture.h"

namespace kv {
namespace {

class HitTests : public SchematicWindow {
 protected:
  // A client point in eighths of the active pane.
  CPoint ClientAt(CCirDraw* v, CPoint eighths) {
    const int pane = v->ActivePane();
    const CPoint origin = v->GridToClient({0, 0}, pane), one = v->GridToClient({1, 0}, pane);
    const double perEighth = (one.x - origin.x) / 8.0;
    return {origin.x + int(eighths.x * perEighth), origin.y + int(eighths.y * perEighth)};
  }
  void Mouse(CCirDraw* v, MouseAction action, CPoint client) {
    GetBackend()->InjectMouse(*v, action, MouseButton::Left, client, 0, 0);
    PumpPendingMessages();
  }
};

TEST_F(HitTests, ASelectedPartComesBeforeTheTextOverIt) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  SchematicItem& r = Part(v, "Resistor", 10, 10);
  GridText* t = v->doc.NewGridText();
  t->text = "a note";
  t->x = 12, t->y = 11;
  v->UpdateWindow();
  // A point inside the text that also lies on the resistor's grid point.
  MeasureContext measure;
  const CRect box = GridTextBounds(*t, measure.Context());
  const CPoint client = ClientAt(v, {box.left + 10, 8 * 10});
  const SchematicHit under = v->HitTest(client, false, 0);
  ASSERT_EQ(under.text, t);

  Mouse(v, MouseAction::Click, client);  // nothing selected: the text wins
  EXPECT_TRUE(t->marks & kMarkSelected);
  EXPECT_FALSE(r.marks & kMarkSelected);
  // Once the part is selected, it comes first.
  Mouse(v, MouseAction::Click, v->GridToClient({11, 10}, v->ActivePane()));
  ASSERT_TRUE(r.marks & kMarkSelected);
  ASSERT_FALSE(t->marks & kMarkSelected);
  EXPECT_EQ(v->HitTest(client, false, 0).item, &r);
  Mouse(v, MouseAction::Click, client);
  EXPECT_TRUE(r.marks & kMarkSelected);
  EXPECT_FALSE(t->marks & kMarkSelected);

  // Hidden grid texts are not hit.
  Mouse(v, MouseAction::Click, v->GridToClient({40, 40}, v->ActivePane()));  // nothing there: deselects
  ASSERT_FALSE(r.marks & kMarkSelected);
  frame_->ExecuteCommand(17402);  // Options > View > Grid Text off
  EXPECT_EQ(v->HitTest(client, false, 0).text, nullptr);
}

TEST_F(HitTests, AttributeTextsAreEditedOnlyWhileShown) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  Part(v, "Resistor", 10, 10).SetAttr(kAttrPart, "R7").flags |= kAttrShowValue;
  v->Invalidate();
  v->UpdateWindow();  // lays the attribute texts out
  SchematicItem& r = *v->doc.items.front();
  Attribute* part = r.FindAttr(kAttrPart);
  CRect box = part->displayRect;
  NormalizeRect(box);
  const CPoint client = ClientAt(v, {(box.left + box.right) / 2, (box.top + box.bottom) / 2});
  frame_->ExecuteCommand(17400);  // Attribute Text off
  Mouse(v, MouseAction::DoubleClick, client);
  EXPECT_FALSE(v->inplaceEdit && v->inplaceEdit->IsWindow());
  frame_->ExecuteCommand(17400);
  v->UpdateWindow();
  Mouse(v, MouseAction::DoubleClick, client);
  EXPECT_TRUE(v->inplaceEdit && v->inplaceEdit->IsWindow());
}

}  // namespace
}  // namespace kv
