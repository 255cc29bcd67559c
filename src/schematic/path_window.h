// The digital path window: the signal paths of a schematic's digital part
// with the delay of each for a rising and a falling last output; the
// selected path is highlighted on the schematic. A modeless window over its
// own build of the circuit (no analysis runs), one at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/dialog_bases.h"

namespace kv {

class CCirDraw;
class NetlistCircuit;

constexpr platform::UINT kPathWindowTemplate = 333, kPathList = 109, kPathClose = 23, kPathColor = 31,
                         kPathPrint = 200;

class CPathDlg : public CDialog2 {
 public:
  // Opens the window for all paths (both parts null), the paths from a
  // start part, or those from a start part to an end part; an open window
  // is brought to the top instead. False when the circuit could not be built
  // (reported).
  static bool Show(CCirDraw* view, const struct SchematicItem* startPart, const struct SchematicItem* endPart);
  static CPathDlg* Open();

  ~CPathDlg() override;
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnCancel() override;
  void PostNcDestroy() override { delete this; }

  // The list's lines: the header and, per path, its number, the PART names
  // of its primitives and the two delays.
  std::vector<std::string> Lines() const;
  // Highlights the path of a list line on the schematic (the header: none).
  void SelectLine(int line);
  // Color...: the circuit's path colour chosen in the Color sheet; the
  // selected path is highlighted again in it.
  void OnColor();
  // Print: the list on pages, each headed by its number and the circuit's
  // title and the list's header line.
  void OnPrint();

 private:
  explicit CPathDlg(CCirDraw* owner);
  void FillList();
  std::string PartName(int prim) const;
  std::string DelayText(size_t path) const;

  CCirDraw* view_ = nullptr;
  std::unique_ptr<NetlistCircuit> circuit_;
  std::vector<std::vector<int>> paths_;
};

}  // namespace kv
