// Edit > Refresh Models: copies the library models and subcircuits the
// active circuit uses into its text (Add), or brings the copies the circuit
// already holds up to date (Update).
#pragma once

namespace kv {

namespace platform {
class CWnd;
class CCmdUI;
}  // namespace platform

// Controls of dialog 16600.
enum RefreshModelsControl : unsigned {
  kRefreshModelsDialog = 16600,
  kRefreshModelStatements = 16601,
  kRefreshSubcircuits = 16602,
  kRefreshAdd = 16603,
  kRefreshUpdate = 16604,
};

// Command 12913: the dialog, then the refresh of the active circuit or
// SPICE text window. Refused while an analysis is active.
void OnRefreshModels(platform::CWnd* parent);
void OnUpdateRefreshModels(platform::CCmdUI& ui);

}  // namespace kv
