// What a new process of the program starts from.
#pragma once

namespace kv::test {

// Puts back the state a run of the program leaves in memory: windows' and
// analyses' state, preferences, window classes, the quit request, the
// libraries and their folders, the clipboard's parts, the recent lists, the
// settings file's folder lists and path, the simulation options, the chosen
// printer.
void ResetProgramState();

}  // namespace kv::test
