// The command line: interactive files to open, an analysis to run at once
// ("/T", "/A", "/D"), or a batch list ("@list" with "/P", "/PC", "/PA",
// "/S", "/R"). Arguments arrive joined into one line, file names quoted.
#pragma once

#include <string>

namespace kv {

// The program's arguments joined into its command line: a switch stays as it
// is, anything else (a file name, also an absolute one beginning with "/")
// is quoted so that it is never taken for a switch.
std::string JoinArguments(int argc, const char* const* argv);

// Takes the next file argument off the line (quoted text as one argument;
// switches are stepped over); empty when none is left.
std::string ParseNextArgument(std::string& line);
// The position of the first switch "/" + letters outside quotes that ends
// at "/", a blank or the end, or -1; the switch is removed from the line.
int HasSwitch(std::string& line, const char* option);

// Whether the line names a batch list ("@list" as its first argument).
bool IsBatchCommandLine(const std::string& commandLine);

// What main() checks before anything starts. kHelp: "--help" or "-h" was
// given; kRefused: something is not understood (an argument in the form of
// an option, "-x" or "--x", that names no file; a switch the program does
// not know), `refused` holding it. A batch list's command line is checked
// by the batch, which logs what it does not understand (ApplyCommandLine).
enum class ArgumentCheck { kRun, kHelp, kRefused };
ArgumentCheck CheckArguments(int argc, const char* const* argv, std::string& refused);
// The usage, printed for "--help".
const char* UsageText();

// Reads the line: the batch settings or the analysis to run, then opens the
// files it names. Returns 0, or the exit code after a fatal error (an
// unknown switch: message 10150 with the rest of the line, code 1).
int ApplyCommandLine(const std::string& commandLine);

}  // namespace kv
