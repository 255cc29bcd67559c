// The circuit file keeps each performance plot and Monte Carlo histogram
// window of an analysis as a "Performance" or "Monte Carlo" section (with
// the window's "Tools" and "AObject" sections after it, and after a
// "Performance" one "Performance WaveForm" section per curve). Entering the
// analysis opens the windows of its sections; a window's sheet confirmed,
// and leaving the analysis, write the windows back in place of its
// sections. Sections of other kinds and of the other analyses keep their
// place and keys.
#pragma once

#include <cstdint>
#include <vector>

namespace kv {

class CG2DDraw;
struct RawSection;

void ReadPlotWindowSections(const std::vector<RawSection>& sections, int analysis, CG2DDraw& view);
void WritePlotWindowSections(std::vector<RawSection>& sections, int analysis);
// The windows of the analysis mode into its schematic's sections (nothing
// for a SPICE text circuit or outside analysis mode).
void KeepPlotWindowsInCircuit();

}  // namespace kv
