// Digital stimuli: the command language of STIM parts, the stimulus files of
// FSTIM parts and the one-bit switch and state parts, compiled at set-up
// and run once at every run start into digital events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

enum StimulusFlag : uint16_t {
  kStimRelative = 0x1, kStimAbsolute = 0x2, kStimGoto = 0x4, kStimUntilLe = 0x8, kStimUntilLt = 0x10,
  kStimUntilGt = 0x20, kStimUntilGe = 0x40, kStimDecr = 0x80, kStimIncr = 0x100, kStimRepeat = 0x200,
  kStimEndRepeat = 0x400,
};

struct StimulusInstruction {
  uint16_t flags = 0;
  int target = -1;       // GOTO: the label's instruction; REPEAT/ENDREPEAT: the partner
  double time = 0.0;     // seconds, after the cycle scaling
  double lastTime = 0.0;
  std::string value;     // one character per bit
  int count = 0;         // n of "n TIMES", -1 FOREVER
  int remaining = 0;
};

struct StimulusProgram {
  std::string formatText;  // one radix digit per value character: 1, 3 or 4
  int width = 0;
  std::vector<StimulusInstruction> instructions;
  std::vector<int> bitMap;  // per pin: the bit that drives it
  int part = -1;
};

// The set-up's compilers; 0 or 15055 (reported, naming the part).
int CompileStimulus(int partIndex, const char* command, const char* format);
int ReadStimulusFile(int partIndex, const std::string& fileName, const std::string& sigNames);
// Runs every program from the start to the end time into digital events
// (and, in AC and DC, the node states at the start); 0 or 15055.
int EvaluateStimuli();
void FreeStimuli();
// The instants at which the stimuli's values change between tmin and tmax
// (each a time point of a transient run), counted up to the limit.
double StimulusEventCount(double tmin, double tmax, double limit);
// The user flipped a DIGITAL SWITCH (by its part name): its next runs start
// in the new position, and a transient in progress (`running`) takes the
// new state at the present time plus the maximum time step. False when the
// circuit has no such switch.
bool ToggleDigitalSwitch(const std::string& part, bool on, bool running);

// The value helpers of the language.
std::string ExpandStimulusValue(const std::string& value, const std::string& format);
uint64_t StimulusBitsToInt(const std::string& bits, int width);
std::string IntToStimulusBits(uint64_t n, int width);

}  // namespace kv
