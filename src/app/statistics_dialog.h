// Help > Statistics (Alt+Z): the program's version and the memory
// installed, and, for the analysis in hand, the last run's times, nodes,
// data points, parts by kind and solver counters.
#pragma once

#include <string>
#include <vector>

#include "ui/dialog_bases.h"

namespace kv {

constexpr platform::UINT kCmdStatistics = 1021;
constexpr platform::UINT kStatisticsDialog = 17101;
constexpr platform::UINT kStatisticsList = 109;

// The lines the dialog lists, in order.
std::vector<std::string> StatisticsLines();

class CStatisticsDlg : public CDialog2 {
 public:
  explicit CStatisticsDlg(platform::CWnd* parent);
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
};

void OnStatistics(platform::CWnd* parent);

}  // namespace kv
