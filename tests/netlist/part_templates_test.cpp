// Part value templates: values, flags and keyword groups in any order,
// missing and unexpected items, text left over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netlist/build_state.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/part_templates.h"

namespace {

// Scan targets that start at -1, a value no row expects a scan to store, so an output the template
// left alone can be told from one set to 0.
struct Outputs {
  double g[3] = {-1, -1, -1};
  int d = -1;
  kv::TemplateValue t[2];
};

struct TemplateCase {
  const char* name;
  const char* templ;
  const char* value;
  int result;
  int message;  // last message id, 0 none
  // Expected outputs: reals (-1 untouched), integer, %t values and flags.
  std::vector<double> g;
  int d;
  std::vector<std::pair<double, int>> t;
};

// Both groups are optional, and each value goes to its own slot whatever the order of the text:
// "TD=1n Z0=50" still puts 50 in t[0] and 1e-9 in t[1].
const char* const kIdealLine = "<[Z0=%t][TD=%t]>";

// A row can have result 0 and still carry a message: "2 3" stores 2, and the leftover 3 only warns
// with 11904. In rows with result 15055 the listed outputs are not compared.
const TemplateCase kCases[] = {
    {"diode flag only", kv::kDiodeTemplate, "OFF", 0, 0, {-1, -1}, 1, {}},
    {"diode area flag and IC", kv::kDiodeTemplate, "2 OFF IC=0.6", 0, 0, {2, 0.6}, 1, {}},
    {"diode groups in any order", kv::kDiodeTemplate, "IC = 0.6 OFF 3", 0, 0, {3, 0.6}, 1, {}},
    {"diode lower case and suffix", kv::kDiodeTemplate, "1.5k ic=-2m", 0, 0, {1500, -2e-3}, -1, {}},
    {"diode braced value", kv::kDiodeTemplate, "{2*3}", 0, 0, {6, -1}, -1, {}},
    {"empty value", kv::kDiodeTemplate, "", 0, 0, {-1, -1}, -1, {}},
    {"diode extra text warns", kv::kDiodeTemplate, "2 3", 0, 11904, {2, -1}, -1, {}},
    {"IC without '='", kv::kDiodeTemplate, "IC 0.5", 15055, 11902, {-1, -1}, -1, {}},
    {"IC without a value", kv::kDiodeTemplate, "IC=", 15055, 11900, {-1, -1}, -1, {}},
    {"bad value", kv::kDiodeTemplate, "IC=1Q!", 15055, 10402, {-1, -1}, -1, {}},
    {"ideal line Z0 first", kIdealLine, "Z0=50 TD=1n", 0, 0, {}, -1, {{50, 1}, {1e-9, 1}}},
    {"ideal line TD first", kIdealLine, "TD=1n Z0=50", 0, 0, {}, -1, {{50, 1}, {1e-9, 1}}},
    {"ideal line only Z0", kIdealLine, "Z0=75", 0, 0, {}, -1, {{75, 1}, {0, 0}}},
    {"ideal line ends with TD", kIdealLine, "Z0=50 TD", 15055, 11900, {}, -1, {{0, 0}, {0, 0}}},
    {"transistor IC pair", kv::kTransistorTemplate, "2 IC=0.7,5", 0, 0, {2, 0.7, 5}, -1, {}},
};

class PartTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(PartTemplate, Scans) {
  const TemplateCase& k = GetParam();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  kv::SpicePart part;
  part.kindName = "Diode";
  part.SetAttribute("PART", "D1");
  c.parts.push_back(part);
  Outputs o;
  std::vector<void*> slots;
  // Held as a std::string so that the comparisons below match the characters, not the pointers.
  const std::string templ = k.templ;
  if (templ == kIdealLine) {
    slots = {&o.t[0], &o.t[1]};
  } else if (templ == kv::kDiodeTemplate) {
    // Slots follow the order of the template's items, not of the value text: "IC = 0.6 OFF 3"
    // gives g[0] = 3, d = 1 and g[1] = 0.6.
    slots = {&o.g[0], &o.d, &o.g[1]};
  } else {
    // The transistor's IC takes a pair, hence one more real: "2 IC=0.7,5" fills g with 2, 0.7 and
    // 5.
    slots = {&o.g[0], &o.d, &o.g[1], &o.g[2]};
  }
  EXPECT_EQ(kv::ScanPartTemplate(c, 0, k.templ, k.value, slots), k.result);
  const auto& m = kv::NetlistMessages().collected;
  if (k.message) {
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().id, k.message);
  } else {
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(m.empty()) << m.front().id << " " << m.front().text;
  }
  if (k.result) return;  // outputs of a failed scan are not used
  // Only the reals a row lists are compared; the ideal line rows list none.
  for (size_t i = 0; i < k.g.size(); ++i) EXPECT_DOUBLE_EQ(o.g[i], k.g[i]) << i;
  EXPECT_EQ(o.d, k.d);
  for (size_t i = 0; i < k.t.size(); ++i) {
    EXPECT_DOUBLE_EQ(o.t[i].value, k.t[i].first) << i;
    EXPECT_EQ(o.t[i].given, k.t[i].second) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, PartTemplate, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  // GoogleTest accepts only letters, digits and underscores here, and the resulting names must
  // stay distinct.
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
