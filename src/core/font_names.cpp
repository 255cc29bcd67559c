/*
 * Interns font face names in one growing, process-wide table, so records carry a small index that
 * is turned back into a name when needed.
 */
#include "core/font_names.h"

#include <vector>

#include "platform/paths.h"

namespace kv {

namespace {

std::vector<std::string>& FaceNames() {
  static std::vector<std::string> names{"Arial"};
  return names;
}

}  // namespace

int FontNameIndex(std::string_view name) {
  auto& names = FaceNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (platform::EqualsNoCase(names[i], name)) return int(i);
  names.emplace_back(name.substr(0, 31));
  return int(names.size() - 1);
}

std::string FontFaceName(int index) {
  auto& names = FaceNames();
  // names[0] is there from the start, so the fallback needs no check.
  if (index < 0 || size_t(index) >= names.size()) return names[0];
  return names[size_t(index)];
}

}  // namespace kv
