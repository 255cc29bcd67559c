// Messages of the netlist reader and the model code. Until the program's
// message routine is wired in, every message goes to one replaceable sink
// kept in NetlistMessages(), so headless runs and tests can collect them.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kv {

struct NetlistMessage {
  int id = 0;                 // message id (10881, 14070, ...)
  std::string text;           // formatted message text
  // Detail lines in the order shown: ("Line:", "12"), ("Text:", ...), ("File:", ...).
  std::vector<std::pair<std::string, std::string>> details;
  int scope = -1;             // scope index the message refers to, -1 none
  // 'E' error or 'W' warning; 0 takes the severity of the id's text.
  char severity = 0;

  // The value of a detail line, or "" when the message has none.
  std::string Detail(const char* label) const;
};

struct NetlistMessageState {
  std::function<void(const NetlistMessage&)> sink;  // replaces the program's message routine
  bool toProgram = true;   // without a sink: show through ReportMessage
  std::vector<NetlistMessage> collected;            // every message, in order
  // Collect only (tests and headless checks).
  void Reset() { sink = nullptr; toProgram = false; collected.clear(); }
};

NetlistMessageState& NetlistMessages();

// While it lives, the build's messages are neither shown nor kept: a
// preparation that only asks what a circuit holds (a dialog's model list,
// the Calculator's symbols) does not report the circuit's faults.
class QuietNetlist {
 public:
  QuietNetlist() : toProgram_(NetlistMessages().toProgram), collected_(NetlistMessages().collected.size()) {
    NetlistMessages().toProgram = false;
  }
  ~QuietNetlist() {
    NetlistMessages().toProgram = toProgram_;
    if (NetlistMessages().collected.size() > collected_) NetlistMessages().collected.resize(collected_);
  }
  QuietNetlist(const QuietNetlist&) = delete;
  QuietNetlist& operator=(const QuietNetlist&) = delete;

 private:
  bool toProgram_;
  size_t collected_;
};

// Format of a message id (printf style), "" when unknown.
const char* NetlistMessageFormat(int id);

// The severity of a message id: 'W' for a warning text, else 'E'.
char NetlistMessageSeverity(int id);

// Delivers a message: collected (with its severity settled), then passed to
// the sink when one is set.
void DeliverNetlistMessage(NetlistMessage message);

// Builds the text of a message id from its format and printf arguments.
std::string FormatNetlistMessage(int id, ...);

// Delivers message `id` about a file: its text formatted with the path, and
// the path as its "File:" line; severity 0 takes the id's.
void DeliverFileMessage(int id, const std::string& path, char severity = 0);

}  // namespace kv
