// Edit > Change > Attributes: the "Attribute Display" dialog, which shows
// or hides the values of five attributes and switches five of the part
// display switches on every part at once, or leaves each as it is; one
// undo step.
#include <algorithm>
#include <iterator>

#include "circuit/circuit_document.h"
#include "core/run_memory.h"
#include "platform/dialog.h"
#include "schematic/schematic_view.h"
#include "ui/dialog_bases.h"

namespace kv {

using namespace kv::platform;

namespace {

// One row: its "Don't Change", "Turn On" and "Turn Off" buttons and what
// it sets on each item.
enum class RowTarget { kAttribute, kPinMarkers, kPinNames, kPinNumbers, kCurrent, kCondition, kPower };
struct DisplayRow {
  UINT dontChange, turnOn, turnOff;
  RowTarget target;
  int attribute;  // the attribute whose value is shown (kAttribute rows)
};
constexpr DisplayRow kRows[] = {
    {11501, 11503, 11502, RowTarget::kAttribute, kAttrPart},
    {11504, 11506, 11505, RowTarget::kAttribute, kAttrValue},
    {11507, 11509, 11508, RowTarget::kAttribute, kAttrModel},
    {11510, 11512, 11511, RowTarget::kAttribute, kAttrTimingModel},
    {11513, 11515, 11514, RowTarget::kAttribute, kAttrIoModel},
    {11531, 11532, 11533, RowTarget::kPinMarkers, 0},
    {11516, 11517, 11518, RowTarget::kPinNames, 0},
    {11519, 11520, 11521, RowTarget::kPinNumbers, 0},
    {11522, 11523, 11524, RowTarget::kCurrent, 0},
    {11525, 11526, 11527, RowTarget::kCondition, 0},
    {11528, 11529, 11530, RowTarget::kPower, 0},
};
constexpr UINT kDisplayDialog = 11500;

CPoint& SavedPlace() {
  static RunMemory<CPoint> place{-1, -1};
  return *place;
}

class CAttrDisplayDlg : public CDialog2 {
 public:
  explicit CAttrDisplayDlg(CCirDraw& view) : CDialog2(kDisplayDialog, &SavedPlace(), &view), view_(view) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    for (const DisplayRow& r : kRows) CheckDlgButton(r.dontChange, 1);
    return true;
  }
  void OnOK() override {
    // -1 no change, else 1 on or 0 off, per row.
    int state[std::size(kRows)];
    for (size_t i = 0; i < std::size(kRows); ++i)
      state[i] = IsDlgButtonChecked(kRows[i].dontChange) ? -1 : IsDlgButtonChecked(kRows[i].turnOn) ? 1 : 0;
    // Nothing to change: no undo step either (the one before it stays).
    if (std::all_of(std::begin(state), std::end(state), [](int s) { return s < 0; })) {
      EndDialogSavePos(IDOK);
      return;
    }
    view_.SaveViewForUndo("");
    for (auto& owned : view_.doc.items) {
      SchematicItem& item = *owned;
      for (size_t i = 0; i < std::size(kRows); ++i) {
        if (state[i] < 0) continue;
        const uint8_t on = uint8_t(state[i]);
        switch (kRows[i].target) {
          case RowTarget::kAttribute:
            if (Attribute* a = item.FindAttr(kRows[i].attribute)) {
              if (on) a->flags |= kAttrShowValue;
              else a->flags &= uint16_t(~kAttrShowValue);
              item.attrLayoutStale = true;
            }
            break;
          case RowTarget::kPinMarkers: item.showPinMarkers = on; break;
          case RowTarget::kPinNames:
            if (on) item.styleBits |= 0x8000;
            else item.styleBits &= uint16_t(~0x8000u);
            break;
          case RowTarget::kPinNumbers: item.showPackagePins = on; break;
          case RowTarget::kCurrent: item.showCurrent = on; break;
          case RowTarget::kCondition: item.showCondition = on; break;
          case RowTarget::kPower: item.showPower = on; break;
        }
      }
    }
    view_.OnDocumentChanged();
    view_.Invalidate();
    EndDialogSavePos(IDOK);
  }

 private:
  CCirDraw& view_;
};

}  // namespace

void CCirDraw::OnChangeAttributes() {
  CAttrDisplayDlg dialog(*this);
  dialog.DoModal();
}

}  // namespace kv
