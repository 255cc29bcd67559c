// The per-curve store of a whole-waveform expression: while a run records,
// every operand of the expression is kept point by point (blocks of 64
// complex values per column); the whole-waveform driver of the plot then
// replays the points once the operators that need the entire waveform (FFT,
// HARM, THD ...) have been computed.
#pragma once

#include <vector>

namespace kv {

struct DspBlockStore {
  struct Value {
    double re;
    double im;
  };
  using Block = std::vector<Value>;  // 64 values

  int resultCount = 0;     // final stack depth minus 1 after a replay
  int wholeOperation = 0;  // the operation code that stopped a replay
  int tokenCounter = 0;    // tokens run in whole-waveform mode
  int replay = 0;          // set by the driver while it replays
  int replayPoint = 0;
  int pointIndex = 0;      // advanced by the evaluator after each recorded point
  int blockCount = 0;
  std::vector<std::vector<Block>> columns;

  explicit DspBlockStore(int columnCount = 0) : columns(columnCount) {}
  // Room for block (pointIndex + 1) / 64 in every column; 0 or 15002.
  int Reserve();
  Value* Cell(int column, int point);
};

}  // namespace kv
