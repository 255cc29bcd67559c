// Every dialog's controls that stand in a group box stand below its title
// and the frame's top line, as the group box draws them: none covers them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "template_dialogs.h"
#include "platform/dialog.h"
#include "platform/pixel_image.h"
#include "platform/resource_registry.h"
#include "platform/window_backend.h"

using namespace kv;
using namespace kv::platform;

namespace {

class GroupBoxTitles : public test::AppFixture {};

bool IsGroupBox(const CWnd& c) { return c.ClassName() == "Button" && (c.GetStyle() & BS_TYPEMASK) == BS_GROUPBOX; }

// The row of the group box's top line in its own picture: the first row
// drawn across the right quarter of its width, where no title stands (-1
// when it has no picture or no line).
int TopLine(CWnd& group) {
  PixelImage shot;
  if (!GetBackend()->GrabWindowImage(group, shot) || shot.Width() < 16) return -1;
  // Above the line the dialog's ground (its top right corner), within the
  // frame the group's own.
  const std::uint32_t outside = shot.Pixel(shot.Width() - 1, 0), inside = shot.Pixel(shot.Width() / 2, shot.Height() / 2);
  const int from = shot.Width() * 3 / 4, to = shot.Width() - 4;
  for (int y = 0; y < shot.Height(); ++y) {
    int ink = 0;
    for (int x = from; x < to; ++x) ink += shot.Pixel(x, y) != outside && shot.Pixel(x, y) != inside;
    if (ink * 10 >= (to - from) * 8) return y;
  }
  return -1;
}

// The controls of the dialog that stand in a group box (their top and
// sides within its frame) but reach into its title or top line, as
// "template: group / control at row of title's end".
std::vector<std::string> ControlsOnTitles(CDialog& d) {
  std::vector<std::string> misplaced;
  for (CWnd* g : d.Children()) {
    if (!IsGroupBox(*g) || !g->IsWindowVisible()) continue;
    const CRect frame = g->GetWindowRect();
    int title = -2;
    for (CWnd* c : d.Children()) {
      if (c == g || IsGroupBox(*c) || !c->IsWindowVisible()) continue;
      const CRect r = c->GetWindowRect();
      if (r.left < frame.left || r.right > frame.right || r.top < frame.top || r.top >= frame.bottom) continue;
      if (title == -2) title = TopLine(*g);
      if (title < 0) {
        ADD_FAILURE() << "no top line in the picture of the group box " << g->GetWindowText();
        break;
      }
      if (r.top - frame.top <= title)
        misplaced.push_back(std::to_string(d.TemplateId()) + ": " + g->GetWindowText() + " / " +
                            (c->GetWindowText().empty() ? "#" + std::to_string(c->GetDlgCtrlID()) : c->GetWindowText()) +
                            " at " + std::to_string(r.top - frame.top) + " of " + std::to_string(title));
    }
  }
  return misplaced;
}

// Every registered dialog, built from its template as the program builds it.
TEST_F(GroupBoxTitles, ControlsStandBelowTheTitle) {
  ASSERT_NE(Start(), nullptr);
  std::vector<std::string> misplaced;
  test::ForEachTemplateDialog(GetMainFrame(), [&](CDialog& d) {
    for (const std::string& m : ControlsOnTitles(d)) misplaced.push_back(m);
  });
  std::string list;
  for (const std::string& m : misplaced) list += "\n  " + m;
  EXPECT_TRUE(misplaced.empty()) << misplaced.size() << " controls over a group box's title:" << list;
}

}  // namespace
