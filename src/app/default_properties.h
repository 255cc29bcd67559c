// Options > Default Properties For New Circuits: one tab per window kind,
// each holding the pages that kind's Properties sheet shows, bound to the
// program-wide defaults new windows of that kind take instead of to one
// window. No Apply: the defaults touch no open window.
#pragma once

#include <memory>
#include <vector>

#include "ui/dialog_bases.h"

namespace kv {

constexpr platform::UINT kCmdDefaultProperties = 18419;
constexpr platform::UINT kDefaultPropertiesPage = 17227;

// The pages of one tab, shown as a sheet inside it.
class CPrefDefaultPage : public CPropertyPage2 {
 public:
  CPrefDefaultPage(platform::UINT captionId, int* startPage);
  CPropertySheet2 child;
  std::vector<std::unique_ptr<CPropertyPage2>> pages;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

class CPreferencesDefaultSheet : public CPropertySheet2 {
 public:
  explicit CPreferencesDefaultSheet(platform::CWnd* parent);
  bool OnInitDialog() override;
  std::vector<std::unique_ptr<CPrefDefaultPage>> tabs;
};

// Command 18419.
void OnDefaultProperties(platform::CWnd* parent);

}  // namespace kv
