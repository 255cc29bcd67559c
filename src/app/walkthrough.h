// The walkthrough player (Help > Demos): plays a script of "demo.kv7" as
// the user's own input, pointer moves, clicks and keys given to the windows
// one after another with their delays, with notes that tell the user what
// happens. While it plays, the program runs on its default settings and
// save prompts are answered No; when it ends, the windows it opened are
// closed and the user's settings come back. The documents the user had
// open stay open, with their changes, all the while.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv {

namespace platform {
struct MSG;
}
class CMainFrame;

constexpr unsigned kCmdFirstWalkthrough = 17820, kCmdLastWalkthrough = 17838;

void InstallWalkthroughCommands(CMainFrame& frame);
// Plays the walkthrough of a command (17820-17838).
void StartPlayback(unsigned command);
// Ends it at the next step.
void RequestPlaybackStop();
// Ends it now, the user's settings and windows back as they were (the
// program is closing).
void StopPlayback();
// The user's keys while a walkthrough plays: Esc or Ctrl+Break asks it to
// stop, P or Pause holds it and lets it go on, Enter lets it go on. True
// when the key is used up.
bool PlaybackKeyFilter(const platform::MSG& msg);
bool PlaybackRunning();
bool PlaybackPaused();
// Pauses and pointer steps take a few milliseconds (tests).
void SetPlaybackFast(bool fast);
// Called after every input event the player has given (a click that opens
// a modal dialog returns once the dialog has closed) and once more at the
// end before the walkthrough's windows close, for tests that look at the
// windows at each step: a pass of their own message loop may hold several
// steps, the end of the walkthrough too. Returns the one before.
std::function<void()> SetPlaybackStepObserver(std::function<void()> observer);
// The note shown last (its caption and text), for the user and for tests.
const char* PlaybackNoteText();
// Every note the walkthrough playing, or played last, has shown, in order:
// a note may stand for less than one step.
const std::vector<std::string>& PlaybackNotesShown();

}  // namespace kv
