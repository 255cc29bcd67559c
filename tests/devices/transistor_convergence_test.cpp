// A circuit whose operating point does not converge names its transistors
// in the convergence report, each with its family's line: after the first
// (initial-junction) iteration every junction counts as limited.
#include <gtest/gtest.h>

#include <string>

#include "../common/text_circuit.h"
#include "../common/convergence_report.h"
#include "engine/analysis_prep.h"
#include "engine/engine_messages.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace {

TEST(TransistorConvergence, ReportNamesEachTransistor) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("three stages\n"
                    ".model QN NPN(IS=1e-16 BF=100)\n"
                    ".model JN NJF(VTO=-2 BETA=1m)\n"
                    ".model GF GASFET(LEVEL=2 VTO=-1 BETA=30m VBI=0.8)\n"
                    "VCC vcc 0 DC 10\nRB vcc b 100k\nRC vcc c 1k\nQ1 c b 0 QN\n"
                    "RD vcc d 1k\nJ1 d 0 s JN\nRS s 0 1k\n"
                    "RZ vcc z 100\nZ1 z 0 0 GF\n"
                    ".op\n.end\n"),
            0)
      << b.Messages();
  std::string report;
  kvtest::ConvergenceReportAfterOneIteration(&report);
  // The load order of the families: BJTs, then JFETs, then GaAsFETs.
  EXPECT_EQ(report,
            "At Time= 0 the following devices failed to converge.\n"
            "BJT Q1 failed pn junction test.\n"
            "JFET J1 failed pn junction test.\n"
            "GaAsFET Z1 failed pn junction test.\n");
}

}  // namespace
