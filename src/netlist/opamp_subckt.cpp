// The opamp models of an export as subcircuits of standard elements: level
// 1 a transconductance into the output resistance, level 2 three equal
// stages with the dominant and the second pole (the first stage slew-limited
// where the dialect has tables), level 3 the two-stage macromodel whose
// element values the simulator's own opamp computes. Pins: 1 NC+, 2 NC-,
// 3 VEE, 4 VO, 5 VCC.
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>

#include "core/c_locale.h"
#include "devices/opamp.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"
#include "generated/model_slots.h"
#include "netlist/build_state.h"
#include "netlist/model_table.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_deck_writer.h"
#include "platform/paths.h"

namespace kv {

using platform::EqualsNoCase;

namespace {

std::string G(double v) {
  char b[64];
  FormatC(b, sizeof b, "%g", v);
  return b;
}

// " T_MEASURED=..." and the other temperature parameters that are set.
std::string TemperatureParams(const std::vector<double>& v) {
  static const char* const kNames[4] = {"T_MEASURED", "T_ABS", "T_REL_GLOBAL", "T_REL_LOCAL"};
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const double value = v[size_t(OPAModel::T_MEASURED + i)];
    if (!IsUnset(value)) out += std::string(" ") + kNames[i] + "=" + G(value);
  }
  return out;
}

}  // namespace

int SpiceDeckWriter::OpampModelEntry(int partIndex) {
  const SpicePart& p = Part(partIndex);
  const std::string* modelName = p.Attribute("MODEL");
  int error = 0;
  return modelName ? c.FindOrLoadModel(kModelOPA, p.scope, AsciiUpperString(Expand(*modelName, p.scope)), &error) : -1;
}

std::vector<double> SpiceDeckWriter::OpampModelValues(int entry) {
  const NetlistModelRecord* record = c.ResolveModels(-1, entry, false, false);
  std::vector<double> values;
  if (record)
    for (int i = 0; i < ModelType(kModelOPA).namedCount; ++i) values.push_back(record->values[i].number);
  return values;
}

// The deck's subcircuits share one space of names, the models of a circuit
// and its macros do not: a model of the name of another (the circuit's OA
// and a macro's own OA) that is not the same model gets a name of its own,
// its name with a number, and the calls of its opamps name that.
std::string SpiceDeckWriter::OpampSubcktName(int entry) {
  if (size_t(entry) >= opampNames.size()) opampNames.resize(size_t(entry) + 1);
  if (!opampNames[size_t(entry)].empty()) return opampNames[size_t(entry)];
  std::string name = c.modelTable.entries[size_t(entry)].name;
  if (Spice2G() && !name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) name = "_" + name;
  const std::vector<double> values = OpampModelValues(entry);
  auto taken = [&](const std::string& candidate) {
    for (int scope = 0; scope < c.symbols.ScopeCount(); ++scope)
      if (EqualsNoCase(c.symbols.Scope(scope).definitionName, candidate)) return true;
    for (const std::string& other : opampNames)
      if (EqualsNoCase(other, candidate)) return true;
    return false;
  };
  std::string chosen = name;
  for (int number = 2; taken(chosen); ++number) {
    // The same model under the same name shares its subcircuit.
    for (size_t other = 0; other < opampNames.size(); ++other)
      if (EqualsNoCase(opampNames[other], chosen) && OpampModelValues(int(other)) == values)
        return opampNames[size_t(entry)] = chosen;
    chosen = name + "_" + std::to_string(number);
  }
  return opampNames[size_t(entry)] = chosen;
}

int SpiceDeckWriter::WriteOpampSubckt(int partIndex, int scope) {
  const SpicePart& p = Part(partIndex);
  const std::string* modelName = p.Attribute("MODEL");
  const int entry = OpampModelEntry(partIndex);
  if (entry < 0) return ReportPartError(c, partIndex, 10834, FormatBuildMessage(10834, modelName ? modelName->c_str() : ""));
  const std::string subckt = OpampSubcktName(entry);
  if (!opampWritten.insert(subckt).second) return 0;
  const std::string name = c.modelTable.entries[size_t(entry)].name;
  NetlistModelRecord* record = c.ResolveModels(-1, entry, false, false);
  if (!record) return 15055;
  // The model's values, defaults filled in.
  ModelRecord model;
  model.type = kModelOPA;
  model.name = name;
  const ModelTypeInfo& type = ModelType(kModelOPA);
  model.ownValues.assign(size_t(type.namedCount), kUnsetValue);
  for (int i = 0; i < type.namedCount; ++i) model.ownValues[size_t(i)] = record->values[i].number;
  model.values.assign(size_t(std::max(type.valueSlots, type.namedCount)), 0.0);
  std::copy(model.ownValues.begin(), model.ownValues.end(), model.values.begin());
  const std::vector<double>& v = model.values;

  std::string s = "* OPAMP\n* PINS:  1=NC+ 2=NC- 3=VEE 4=VO 5=VCC\n.SUBCKT " + subckt + " 1 2 3 4 5\n";
  constexpr double kPi = std::numbers::pi;
  const double a = v[OPAModel::A], rout = v[OPAModel::ROUTAC] + v[OPAModel::ROUTDC], gbw = v[OPAModel::GBW];
  const double fd = gbw / a;
  const double c1 = 1.0 / (2 * kPi * fd * rout);
  const double f2 = gbw / std::tan(kPi - std::atan(a) - v[OPAModel::PM] * kPi / 180.0);
  const double c2 = 1.0 / (2 * kPi * f2 * rout);
  const double g = std::cbrt(a) / rout;
  const int level = int(v[OPAModel::LEVEL]);
  if (level == 1) {
    s += "RSUPPLUS 5 0 1\nRSUPMIN  3 0 1\nROUT 4 0 " + G(rout) + "\nGOUT 0 4 1 2 " + G(a / rout) + "\nRIN 1 2 1G\n";
  } else if (level == 2) {
    s += "RSUPPLUS 5 0 1\nRSUPMIN  3 0 1\nC1 6 0 " + G(c1) + "\nR1 6 0 " + G(rout) + "\n";
    if (Spice2G()) {
      s += "G1 0 6 1 2 " + G(g) + "\n";
    } else {
      const double stage = std::pow(a, 2.0 / 3.0);
      const double tp = c1 * v[OPAModel::SRP] / stage, tn = c1 * v[OPAModel::SRN] / stage;
      s += "G1 0 6 TABLE {V(1,2)} = (-" + G(tn / g) + ",-" + G(tn) + ") (" + G(tp / g) + "," + G(tp) + ")\n";
    }
    s += "C2 7 0 " + G(c2) + "\nR2 7 0 " + G(rout) + "\nG2 0 7 6 0 " + G(g) + "\nROUT 4 0 " + G(rout) +
         "\nGOUT 0 4 7 0 " + G(g) + "\nRIN 1 2 1G\n";
  } else if (level == 3) {
    const auto inputType = int(v[OPAModel::TYPE]);
    const bool jfet = inputType == 3;
    // The first input device's saturation current: the default bipolar one.
    const double inputIs = jfet ? 0.0 : ModelType(kModelNPN).params[0].defaultValue;
    OpampMacroValues m;
    std::string quiescent;
    if (int id = ComputeOpampModel(&model, &m, 27.0, inputIs, gSimOptions.GMIN, &quiescent))
      return ReportPartError(c, partIndex, id, FormatBuildMessage(id, name.c_str(), quiescent.c_str()));
    if (inputType == 1) s += "IEE 10 3 " + G(m.tailCurrent) + "\n";
    else s += std::string(jfet ? "ISS" : "IEE") + " 5 10 " + G(std::fabs(m.tailCurrent)) + "\n";
    s += "VS1 11 0 0\nVC 5 16 " + G(m.vc) + "\nVE 17 3 " + G(m.ve) + "\nVLP 19 0 " + G(std::fabs(m.vlp)) +
         "\nVLN 0 20 " + G(std::fabs(m.vln)) + "\nVS2 13 15 0\n";
    s += "F1 13 14 POLY(5) VS1 VC VE VLP VLN 0";
    for (double k : m.f1) s += " " + G(k);
    s += "\n";
    s += inputType == 1 ? "E1 14 0 POLY(2) 5 0 3 0   0 0.5 0.5\n" : "E1 14 0 POLY(2) 3 0 5 0   0 0.5 0.5\n";
    s += "H1 18 0 VS2 1000\nGCM 0 12 10 0   " + G(m.gcm) + "\nGA 12 0 6 7   " + G(m.ga) + "\nC1 6 7 " + G(m.c1) +
         "\nCE 10 14 " + G(m.ce) + "\nC2 12 13 " + G(m.c2) + "\n";
    const std::string load = inputType == 1 ? "5" : "3";
    s += "RC1 " + load + " 6 " + G(m.rc1) + "\nRC2 " + load + " 7 " + G(m.rc2) + "\n";
    s += "RE1 8 10 " + G(m.re1) + "\nRE2 9 10 " + G(m.re2) + "\nRE 10 14 " + G(m.ree) + "\n";
    s += (inputType == 1 ? "RP 5 3 " : "RP 3 5 ") + G(m.rp) + "\nR2 12 11 " + G(m.r2) + "\nRO2 13 14 " + G(m.ro2) +
         "\nROUTAC 15 4 " + G(m.ro1) + "\n";
    s += "D5 3 5 D\nD3 4 16 D\nD4 17 4 D\nD1 18 19 D\nD2 20 18 D\n";
    s += jfet ? "J1 6 2 8 J1\nJ2 7 1 9 J2\n*\n" : "Q1 6 2 8 QINN\nQ2 7 1 9 QINP\n*\n";
    const std::string t = TemperatureParams(v);
    s += ".MODEL D D (" + (t.empty() ? std::string() : t.substr(1)) + ")\n";
    if (jfet) {
      const double ioff = v[OPAModel::IOFF], ibias = v[OPAModel::IBIAS];
      s += ".MODEL J1 PJF (BETA=" + G(m.beta1) + " IS=" + G((ioff / 2 + ibias) / 2) + t + ")\n";
      s += ".MODEL J2 PJF (BETA=" + G(m.beta1) + " IS=" + G((ibias - ioff / 2) / 2) + " VTO=" +
           G(-2 + v[OPAModel::VOFF]) + t + ")\n";
    } else {
      const char* pol = inputType == 1 ? "NPN" : "PNP";
      s += ".MODEL QINN " + std::string(pol) + " (BF=" + G(m.beta1) + t + ")\n";
      s += ".MODEL QINP " + std::string(pol) + " (BF=" + G(m.beta2) + " IS=" + G(m.isInput2) + t + ")\n";
    }
  }
  s += ".ENDS " + subckt + "\n*\n";
  Append(scope, s, false);
  return 0;
}

}  // namespace kv
