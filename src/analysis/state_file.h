// The state variables file (".TOP"): an image of the simulator's run state
// at one instant (the solution vectors, the integration states and the step
// history, the bridges and converters between analog and digital nodes, the
// digital node states and the pending digital events), written by the State
// Variables editor and read back by it or by a run whose State Variables
// are "Read", which then goes on from that state.
//
// File: the common binary header (kind "TOP", format 3), the image's length
// in bytes, the image. A file fits only a circuit whose state needs exactly
// that length.
#pragma once

#include <string>

namespace kv {

constexpr int kStateFileFormat = 3;

// Writes (`write`) or reads the file at `path`; reading puts its state into
// the engine (pending events only in a transient run, `transient`).
// `maxStep` fills a step history of zeros. 0, or the message id of the
// fault (5355 another kind of file, 13659 another circuit or format,
// 15002 memory, 16000 + the system's error for the file itself).
int StateFile(bool write, const std::string& path, bool transient, double maxStep);

// The length in bytes of the present circuit's state image.
long StateImageLength();

}  // namespace kv
