// A small modal dialog that offers texts in a list box (101) and returns
// the one chosen with OK or a double click.
#pragma once

#include <string>
#include <vector>

namespace kv {

namespace platform {
class CWnd;
}

// The index of the entry chosen, -1 when cancelled or none was chosen; the
// first entry starts selected when `selectFirst`.
int ChooseFromList(platform::CWnd* parent, unsigned templateId, const std::vector<std::string>& texts, bool selectFirst);

}  // namespace kv
