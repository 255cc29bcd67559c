// The tree view driven by the mouse and the keyboard: children inserted
// when an item first opens, texts the parent supplies, selection by clicks
// and arrow keys, drags into and after items (Ctrl copying, Esc ending it
// without a drop), and in-place editing of an item's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "dialog_driver.h"
#include "platform/dialog.h"
#include "platform/pixel_image.h"
#include "platform/tree_ctrl.h"
#include "ui/dialog_bases.h"

using namespace kv;
using namespace kv::platform;

namespace {

// A dialog that fills its tree's items on demand and records what it hears.
class TreeOwner : public CDialog2 {
 public:
  TreeOwner() : CDialog2(0, nullptr, nullptr) {}
  struct Note {
    int code;
    std::string item{}, other{};
    UINT how = 0;
    bool copy = false;
  };
  std::vector<Note> notes;
  CTreeCtrl* tree = nullptr;
  LRESULT keepEditedText = 1;
  LRESULT OnNotify(WPARAM, LPARAM lParam) override {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    switch (hdr->code) {
      case TVN_GETDISPINFO: {
        // A supplied text: the item's data and its number of children.
        auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
        info->text = "Group" + std::to_string(tree->GetItemData(info->item)) + " (" +
                     std::to_string(CountChildren(info->item)) + ")";
        return 0;
      }
      case TVN_ITEMEXPANDING: {
        const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
        notes.push_back({hdr->code, Name(nm->itemNew), "", nm->action});
        if (nm->action == TVE_EXPAND && !tree->GetChildItem(nm->itemNew)) {
          tree->InsertItem("a1", nm->itemNew);
          tree->InsertItem("a2", nm->itemNew);
        }
        return 0;
      }
      case TVN_SELCHANGED: {
        const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
        notes.push_back({hdr->code, Name(nm->itemNew), Name(nm->itemOld), nm->action});
        return 0;
      }
      case TVN_DRAGOVER:
      case TVN_DROP: {
        const auto* nm = reinterpret_cast<const NMTVDRAG*>(lParam);
        notes.push_back({hdr->code, Name(nm->source), Name(nm->target), nm->targetPart, nm->copy});
        return 0;
      }
      case TVN_ENDLABELEDIT: {
        const auto* info = reinterpret_cast<const NMTVDISPINFO*>(lParam);
        notes.push_back({hdr->code, Name(info->item), info->cancelled ? "(cancelled)" : info->text});
        return keepEditedText;
      }
      case TVN_KEYDOWN:
        notes.push_back({hdr->code, "", "", UINT(reinterpret_cast<const NMTVKEYDOWN*>(lParam)->wVKey)});
        return 0;
      default: notes.push_back({hdr->code}); return 0;
    }
  }
  std::string Name(HTREEITEM item) const { return item ? tree->GetItemText(item) : "(none)"; }
  int CountChildren(HTREEITEM item) const {
    int n = 0;
    for (HTREEITEM c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) ++n;
    return n;
  }
  std::vector<Note> Take(int code) {
    std::vector<Note> found;
    for (const Note& n : notes)
      if (n.code == code) found.push_back(n);
    notes.clear();
    return found;
  }
};

class Tree : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_NE(Start(), nullptr);
    DialogTemplate t;
    t.id = 30932;
    t.caption = "Tree";
    t.rect = {0, 0, 220, 160};
    t.items.push_back({"SysTreeView32", 100, "", WS_CHILD | WS_BORDER | TVS_EDITLABELS, false, false, {8, 8, 150, 140}});
    RegisterDialog(t);
    ASSERT_TRUE(dialog.Create(30932, GetMainFrame()));
    tree = dynamic_cast<CTreeCtrl*>(dialog.GetDlgItem(100));
    ASSERT_NE(tree, nullptr);
    dialog.tree = tree;
    alpha = tree->InsertItem("Alpha");
    tree->SetItemHasChildren(alpha, true);
    beta = tree->InsertItem("Beta");
    group = tree->InsertItemSupplied(7, beta);
    dialog.ShowWindow(SW_SHOW);
    PumpPendingMessages();
  }
  void TearDown() override {
    dialog.DestroyWindow();
    AppFixture::TearDown();
  }
  void Mouse(MouseAction a, CPoint p, unsigned modifiers = 0) {
    Backend().InjectMouse(*tree, a, MouseButton::Left, p, modifiers, 0);
    PumpPendingMessages();
  }
  void Key(int key, unsigned modifiers = 0) {
    Backend().InjectKey(tree, key, modifiers, false);
    PumpPendingMessages();
  }
  // The middle of an item's text, and a point on its expand button.
  CPoint Label(HTREEITEM item) const {
    CRect r;
    EXPECT_TRUE(tree->GetItemRect(item, &r, true));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  CPoint Button(HTREEITEM item) const {
    CRect r;
    EXPECT_TRUE(tree->GetItemRect(item, &r, true));
    return {r.left - tree->Indent() / 2, (r.top + r.bottom) / 2};
  }
  HTREEITEM Child(HTREEITEM parent, int index) const {
    HTREEITEM c = tree->GetChildItem(parent);
    while (c && index-- > 0) c = tree->GetNextSiblingItem(c);
    return c;
  }
  TreeOwner dialog;
  CTreeCtrl* tree = nullptr;
  HTREEITEM alpha = nullptr, beta = nullptr, group = nullptr;
};

// An item marked as having children opens on a click on its button, when
// its children are inserted; a click on a text selects it, the arrow keys
// move through the rows shown, Left goes to the parent and closes it, keys
// the tree does not use reach the parent; the selection is drawn.
TEST_F(Tree, ChildrenOnDemandClicksAndKeys) {
  EXPECT_EQ(tree->GetCount(), 3);
  EXPECT_EQ(tree->GetItemText(group), "Group7 (0)");
  Mouse(MouseAction::Click, Button(alpha));
  auto opening = dialog.Take(TVN_ITEMEXPANDING);
  ASSERT_EQ(opening.size(), 1u);
  EXPECT_EQ(opening[0].item, "Alpha");
  EXPECT_EQ(opening[0].how, UINT(TVE_EXPAND));
  ASSERT_TRUE(tree->IsExpanded(alpha));
  EXPECT_EQ(tree->GetCount(), 5);
  HTREEITEM a2 = Child(alpha, 1);
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(tree->GetSelectedItem(), nullptr);

  Mouse(MouseAction::Click, Label(a2));
  auto chosen = dialog.Take(TVN_SELCHANGED);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].item, "a2");
  EXPECT_EQ(chosen[0].other, "(none)");
  EXPECT_EQ(chosen[0].how, UINT(TVC_BYMOUSE));
  // The selected text is drawn white on the selection colour.
  CRect r;
  ASSERT_TRUE(tree->GetItemRect(a2, &r, true));
  EXPECT_EQ(PixelImage::ToColor(tree->BackingImage().Pixel(r.left + 1, r.top + 1)), RGB(0, 84, 166));
  EXPECT_EQ(PixelImage::ToColor(tree->BackingImage().Pixel(r.right + 3, r.top + 1)), RGB(255, 255, 255));

  std::vector<std::string> walked;
  for (int key : {VK_DOWN, VK_RIGHT, VK_RIGHT, VK_UP, VK_LEFT, VK_LEFT}) {
    Key(key);
    walked.push_back(tree->GetItemText(tree->GetSelectedItem()));
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"Beta", "Beta", "Group7 (0)", "Beta", "Beta", "Beta"}));
  EXPECT_FALSE(tree->IsExpanded(beta));
  for (const auto& n : dialog.Take(TVN_SELCHANGED)) EXPECT_EQ(n.how, UINT(TVC_BYKEYBOARD));

  Key(VK_DELETE);
  auto keys = dialog.Take(TVN_KEYDOWN);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].how, UINT(VK_DELETE));

  // A closed item that held the selection takes it.
  tree->SelectItem(Child(alpha, 0));
  Mouse(MouseAction::Click, Button(alpha));
  EXPECT_EQ(tree->GetSelectedItem(), alpha);
}

// A drag reports the item under the pointer and whether it is over its
// button (into) or its text (after), Ctrl copies; the drop names them.
// Esc ends a drag without a drop.
TEST_F(Tree, DragsIntoAndAfterItems) {
  tree->Expand(alpha, TVE_EXPAND);
  PumpPendingMessages();
  HTREEITEM a1 = Child(alpha, 0);
  struct Case {
    HTREEITEM target;
    bool onButton;
    unsigned modifiers;
    UINT part;
    bool copy;
  };
  for (const Case& c : {Case{beta, false, 0u, UINT(TVHT_ONITEMLABEL), false},
                        Case{beta, true, unsigned(MOD_CONTROL), UINT(TVHT_ONITEMBUTTON), true}}) {
    SCOPED_TRACE(c.onButton);
    dialog.notes.clear();
    CPoint from = Label(a1);
    CPoint to = c.onButton ? Button(c.target) : Label(c.target);
    Mouse(MouseAction::Press, from, c.modifiers);
    Mouse(MouseAction::Move, {from.x + 10, from.y + 6}, c.modifiers);
    Mouse(MouseAction::Move, to, c.modifiers);
    EXPECT_TRUE(tree->IsDragging());
    EXPECT_EQ(tree->GetDropHilightItem(), c.target);
    Mouse(MouseAction::Release, to, c.modifiers);
    EXPECT_FALSE(tree->IsDragging());
    auto drops = dialog.Take(TVN_DROP);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].item, "a1");
    EXPECT_EQ(drops[0].other, "Beta");
    EXPECT_EQ(drops[0].how, c.part);
    EXPECT_EQ(drops[0].copy, c.copy);
  }
  // Ctrl held during the drag makes it a copy, released a move again; Esc
  // ends it without a drop.
  dialog.notes.clear();
  Mouse(MouseAction::Press, Label(a1));
  Mouse(MouseAction::Move, Label(beta));
  Mouse(MouseAction::Move, {Label(beta).x + 1, Label(beta).y}, MOD_CONTROL);
  Mouse(MouseAction::Move, {Label(beta).x + 2, Label(beta).y});
  std::vector<bool> copies;
  for (const auto& n : dialog.notes)
    if (n.code == TVN_DRAGOVER) copies.push_back(n.copy);
  EXPECT_EQ(copies, (std::vector<bool>{false, true, false}));
  Key(VK_ESCAPE);
  Mouse(MouseAction::Release, Label(beta));
  EXPECT_FALSE(tree->IsDragging());
  EXPECT_TRUE(dialog.Take(TVN_DROP).empty());
}

// F2 edits the selected item's text in place (in a modal dialog, where the
// main window's keys do not apply): Enter keeps what was typed when the
// parent agrees, Esc keeps the old text.
TEST_F(Tree, LabelsEditedInPlace) {
  struct Case {
    std::string typed;
    int endKey;
    LRESULT keep;
    std::string told, result;
  };
  const Case cases[] = {{"Gamma", VK_RETURN, 1, "Gamma", "Gamma"}, {"X", VK_ESCAPE, 1, "(cancelled)", "Gamma"},
                        {"Y", VK_RETURN, 0, "Y", "Gamma"}};
  TreeOwner modal;
  modal.SetTemplateId(30932);
  std::vector<std::string> told, results;
  ModalRunner before = SetModalRunner(test::DialogUser([&](CDialog&) {
    auto* t = dynamic_cast<CTreeCtrl*>(modal.GetDlgItem(100));
    ASSERT_NE(t, nullptr);
    modal.tree = t;
    HTREEITEM item = t->InsertItem("Beta");
    PumpPendingMessages();
    for (const Case& c : cases) {
      modal.notes.clear();
      modal.keepEditedText = c.keep;
      CRect r;
      ASSERT_TRUE(t->GetItemRect(item, &r, true));
      Backend().InjectMouse(*t, MouseAction::Click, MouseButton::Left, {r.left + 4, r.top + 4}, 0, 0);
      PumpPendingMessages();
      Backend().InjectKey(t, VK_F2, 0, false);
      PumpPendingMessages();
      CControl* edit = t->GetEditControl();
      ASSERT_NE(edit, nullptr) << c.typed;
      Backend().InjectKey(edit, 'A', MOD_CONTROL, false);
      Backend().InjectText(edit, c.typed);
      Backend().InjectKey(edit, c.endKey, 0, false);
      PumpPendingMessages();
      for (const auto& n : modal.Take(TVN_ENDLABELEDIT)) told.push_back(n.other);
      results.push_back(t->GetItemText(item));
      EXPECT_EQ(t->GetEditControl(), nullptr);
    }
  }));
  modal.DoModal();
  SetModalRunner(before);
  EXPECT_EQ(told, (std::vector<std::string>{"Gamma", "(cancelled)", "Y"}));
  EXPECT_EQ(results, (std::vector<std::string>{"Gamma", "Gamma", "Gamma"}));
}

}  // namespace
