// The numbers of a part that a stepped parameter (or a sensitivity or
// optimiser target) names by "value." and source keywords: one table each,
// read by the resolution and by the dialogs that list them.
#pragma once

#include <string>

#include "devices/independent_source.h"
#include "devices/mosfet.h"

namespace kv {

// The names a SPICE source offers, each with the number it selects. A
// current source spells the letter after the dot "i" (pulse.i1, sin.io)
// except in "dc.value".
struct SourceParamName {
  const char* name;
  int wave;   // the waveform it needs, -1 any
  int index;  // into the waveform parameters; -1 DC, -2 AC magnitude, -3 AC phase
};
constexpr SourceParamName kSourceParamNames[] = {
    {"dc.value", -1, -1},  {"ac.magval", -1, -2}, {"ac.phaseval", -1, -3},
    {"pulse.v1", WavePulse, 0}, {"pulse.v2", WavePulse, 1}, {"pulse.td", WavePulse, 2},
    {"pulse.tr", WavePulse, 3}, {"pulse.tf", WavePulse, 4}, {"pulse.pw", WavePulse, 5},
    {"pulse.per", WavePulse, 6}, {"sin.vo", WaveSin, 0},    {"sin.va", WaveSin, 1},
    {"sin.freq", WaveSin, 2},   {"sin.td", WaveSin, 3},     {"sin.df", WaveSin, 4},
    {"exp.v1", WaveExp, 0},     {"exp.v2", WaveExp, 1},     {"exp.td1", WaveExp, 2},
    {"exp.tc1", WaveExp, 3},    {"exp.td2", WaveExp, 4},    {"exp.tc2", WaveExp, 5},
    {"sffm.vo", WaveSffm, 0},   {"sffm.va", WaveSffm, 1},   {"sffm.freq", WaveSffm, 2},
    {"sffm.mi", WaveSffm, 3},   {"sffm.fm", WaveSffm, 4},
};

// A source keyword as a source of that kind spells it.
inline std::string SourceName(const char* name, bool current) {
  std::string n = name;
  const size_t dot = n.find('.');
  if (current && n != "dc.value" && dot + 1 < n.size() && n[dot + 1] == 'v') n[dot + 1] = 'i';
  return n;
}

// The numbers of a MOSFET part that step in place: the model preparation
// takes the geometry from the part before every run. W and L count as
// given while stepped (else the model's or the options' default stands).
struct MosPartParam {
  const char* name;
  double MosfetRecord::*value;
  int MosfetRecord::*given;
};
constexpr MosPartParam kMosPartParams[] = {
    {"value.m", &MosfetRecord::multiplier, nullptr}, {"value.l", &MosfetRecord::partL, &MosfetRecord::partLGiven},
    {"value.w", &MosfetRecord::partW, &MosfetRecord::partWGiven}, {"value.ad", &MosfetRecord::partAD, nullptr},
    {"value.as", &MosfetRecord::partAS, nullptr},   {"value.pd", &MosfetRecord::partPD, nullptr},
    {"value.ps", &MosfetRecord::partPS, nullptr},   {"value.nrd", &MosfetRecord::NRD, nullptr},
    {"value.nrs", &MosfetRecord::NRS, nullptr},     {"value.nrb", &MosfetRecord::NRB, nullptr},
    {"value.nrg", &MosfetRecord::NRG, nullptr},
};

// The constants of a transmission line, which the build derives the line
// from: a stepped one builds the circuit again for every value.
struct LinePartParam {
  const char* name;
  const char* keyword;
  bool lossy;
};
constexpr LinePartParam kLinePartParams[] = {
    {"value.z0", "Z0", false}, {"value.td", "TD", false}, {"value.f", "F", false},
    {"value.nl", "NL", false}, {"value.r", "R", true},    {"value.l", "L", true},
    {"value.g", "G", true},    {"value.c", "C", true},    {"value.len", "LEN", true},
};

}  // namespace kv
