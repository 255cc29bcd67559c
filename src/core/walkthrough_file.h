// The walkthrough file "demo.kv7": the compiled scripts of the Help menu's
// walkthroughs (commands 17820-17838). After the common header (kind "DMO"),
// the size of the script bytes and the bytes, the number of commands, their
// ids and the offset at which each command's script starts; little-endian.
//
// A script is a run of operations, an opcode byte and its operands: signed
// and unsigned 16-bit numbers, bytes, flag bytes and zero-ended texts. The
// text form the generator compiles has one operation a line:
//
//   WALKTHROUGH 17820          the scripts of that command follow
//   NOTE Caption|Text          a note for the user (\n a line break)
//   OPEN name                  opens a circuit of the examples folder
//   COMMAND 17600              the main window's command, then a short pause
//   BUTTON 17574               clicks the tool-bar button of that command
//   CONTROL 16067              clicks a control of the active dialog
//   KEY 113                    presses a key (a virtual-key number)
//   VIEWCLICK 300 150 8        moves to a point of the active view and clicks
//   WAITRUN                    waits until the run in progress has ended
//   ACTIVATE CIRCUIT|PLOT      the circuit window or the analysis plot in front
//   PAUSE 20                   waits n times 50 ms
//   CLOSE                      closes the active window
//   END                        the walkthrough ends
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

constexpr const char* kWalkthroughFileName = "demo.kv7";
constexpr int32_t kWalkthroughVersion = 1;

// The opcodes the player knows.
enum WalkthroughOp : uint8_t {
  kOpKey = 4, kOpActivateCircuit = 5, kOpActivatePlot = 6, kOpOpenExample = 8, kOpClickControl = 10,
  kOpNote = 12, kOpPause = 15, kOpWaitRun = 22, kOpToolButton = 27, kOpCommand = 36, kOpViewClick = 37,
  kOpCloseWindow = 39, kOpEnd = 100,
};

struct WalkthroughScripts {
  std::vector<uint8_t> script;
  std::vector<int32_t> ids;
  std::vector<int32_t> starts;
};

// Compiles the text form; false with the line and the fault in `error`.
bool CompileWalkthroughs(const std::string& text, WalkthroughScripts& out, std::string& error);
// 0 or an error code.
int WriteWalkthroughFile(const char* path, const WalkthroughScripts& scripts);
int ReadWalkthroughFile(const char* path, WalkthroughScripts& scripts);

}  // namespace kv
