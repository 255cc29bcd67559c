/*
 * Keeps a table of id ranges with their handlers and answers routed commands from it.
 * CCmdUI::DoUpdate sends its query through the target's virtual OnCmdMsg, so a derived target can
 * route it onwards; the base OnCmdMsg looks only in its own table.
 */
#include "platform/cmd_target.h"

namespace kv::platform {

bool CCmdUI::DoUpdate(CCmdTarget* target, bool disableIfNoHandler) {
  bool handled = target && target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
  if (!handled && disableIfNoHandler) Enable(false);
  return handled;
}

void CCmdTarget::MapCommandRange(UINT first, UINT last, Handler handler) {
  commandMap_.push_back({first, last, std::move(handler), nullptr});
}

void CCmdTarget::MapUpdateRange(UINT first, UINT last, UpdateHandler update) {
  commandMap_.push_back({first, last, nullptr, std::move(update)});
}

bool CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* ui) { return DispatchOwnCommand(id, code, ui); }

bool CCmdTarget::DispatchOwnCommand(UINT id, int code, CCmdUI* ui) {
  if (code == CN_COMMAND) {
    // Entries are tried in the order they were mapped and the first match wins, so a single id
    // must be mapped before a range that contains it.
    for (const Entry& e : commandMap_)
      if (e.handler && id >= e.first && id <= e.last) {
        Handler h = e.handler;  // the handler may change the table
        h(id);
        return true;
      }
    return false;
  }
  if (code == CN_UPDATE_COMMAND_UI && ui) {
    for (const Entry& e : commandMap_)
      if (e.update && id >= e.first && id <= e.last) {
        e.update(*ui);
        return true;
      }
    // A command with a handler but no update rule is simply enabled.
    for (const Entry& e : commandMap_)
      if (e.handler && id >= e.first && id <= e.last) {
        ui->Enable(true);
        return true;
      }
  }
  return false;
}

}  // namespace kv::platform
