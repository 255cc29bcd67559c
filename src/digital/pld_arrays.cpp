/*
 * Turns the fuse data of a programmable logic part into gate primitives and evaluates those gates.
 * BuildPldPrimitives sizes a record, fills its fuses from a JEDEC file or from the DATA text, and
 * appends one primitive per output, whose pin list names the inputs with a connected fuse. A
 * negative node number in that list stands for a complemented input. EvaluatePldArray works from
 * these pin lists and the node states alone and does not go back to the fuses. Both readers store
 * 1 for a connected fuse, although their texts use opposite digits for it.
 */
#include "digital/pld_arrays.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "digital/digital_netlist.h"
#include "digital/stimulus.h"

namespace kv {

namespace {

enum PldMessage : int {
  kMsgRadix = 13234, kMsgIllegalData = 13235, kMsgNoFuseCount = 13236, kMsgDefaultField = 13237,
  kMsgMissingAddress = 13238, kMsgSecondQf = 13239, kMsgTooManyFuses = 13240, kMsgUndefinedFuse = 13241,
  kMsgNoData = 13242, kMsgIllegalAddress = 13249, kMsgTooMuchData = 13250,
};

// The UPLD model's layout counts.
enum PldLayout : int { kOffset = 6, kCompOffset = 7, kInScale = 8, kOutScale = 9 };

// Marks a fuse that no field has set. ReadJedecFile rejects the file if one such mark is left at
// its end.
constexpr uint8_t kUndefined = 0xFF;

// Both helpers rest on the order of the kind values: six plain kinds from kDigPland on, then the
// six complemented ones in the same family order. A kind put in between would shift the modulo in
// Family.
bool Complemented(int kind) { return kind >= kDigPlandc && kind <= kDigPlnxorc; }
// 0 AND, 1 OR, 2 XOR, 3 NAND, 4 NOR, 5 NXOR.
int Family(int kind) { return (kind - kDigPland) % 6; }

// The node list holds the inputs first and then the outputs. With 5 nodes and 2 outputs there are
// 3 inputs, which gives 6 fuses, or 12 for a complemented array.
int PldFuseCount(const DigitalPart& part, int kind) {
  const int inputs = int(part.nodes.size()) - part.outputs;
  return inputs * part.outputs * (Complemented(kind) ? 2 : 1);
}

int ReportChar(int partIndex, char c) {
  const char text[2] = {c, 0};
  return ReportDigitalPartError(partIndex, kMsgIllegalData, text);
}

}  // namespace

// Walks the fields between '*' marks in file order, and the order matters: QF must come before the
// first L or K, and the F default reaches the fuses only if it is read before them too. Fields
// with other letters are passed over, as is text after the last '*'. The record's fuse count and
// file flag are set only on success.
int ReadJedecFile(int partIndex, const std::string& path, PldDataRecord& record) {
  std::string text, resolved;
  const auto& readFile = gDigital.circuit.readFile;
  if (int r = readFile ? readFile(path, text, resolved) : 16002) {
    if (r != 15055) ReportDigitalPartError(partIndex, r, path.c_str());
    return 15055;
  }
  int fuseCount = -1, defaultState = -1;
  bool created = false, anyData = false;
  size_t pos = text.find('*');
  if (pos == std::string::npos) return ReportDigitalPartError(partIndex, kMsgNoData);
  ++pos;  // the header is ignored
  auto fail = [&](int id, const char* a = nullptr) { return ReportDigitalPartError(partIndex, id, a); };
  while (pos < text.size()) {
    while (pos < text.size() && !std::isalpha(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= text.size()) break;
    const size_t end = text.find('*', pos);
    if (end == std::string::npos) break;
    const std::string field = text.substr(pos, end - pos);
    pos = end + 1;
    const char letter = char(std::toupper(static_cast<unsigned char>(field[0])));
    if (letter == 'F') {
      size_t i = 1;
      while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
      if (i >= field.size() || (field[i] != '0' && field[i] != '1')) return fail(kMsgDefaultField);
      defaultState = field[i] == '0' ? 1 : 0;
    } else if (letter == 'Q' && field.size() > 1 && std::toupper(static_cast<unsigned char>(field[1])) == 'F') {
      if (fuseCount >= 0) return fail(kMsgSecondQf);
      fuseCount = std::atoi(field.c_str() + 2);
    } else if (letter == 'L' || letter == 'K') {
      if (fuseCount < 0) return fail(kMsgNoFuseCount);
      size_t i = 1;
      const size_t start = i;
      if (i < field.size() && field[i] == '-') ++i;
      while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]))) ++i;
      // The blank is what parts the address from the fuse digits: "L0010 01" sets fuses 10 and 11,
      // while "L001001" is an address without data and fails.
      if (i == start || i >= field.size() || !std::isspace(static_cast<unsigned char>(field[i])))
        return fail(kMsgMissingAddress);
      const int address = std::atoi(field.c_str() + start);
      if (address < 0) return fail(kMsgIllegalAddress, std::to_string(address).c_str());
      // The first L or K field creates the array, filled with the default read so far or with the
      // undefined mark.
      if (!created) {
        record.fuses.assign(size_t(fuseCount), defaultState >= 0 ? uint8_t(defaultState) : kUndefined);
        created = true;
      }
      int at = address;
      for (; i < field.size(); ++i) {
        const char c = field[i];
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        std::string bits;
        if (letter == 'L') {
          if (c != '0' && c != '1') return ReportChar(partIndex, c);
          bits = c;
        } else {
          const char h = char(std::toupper(static_cast<unsigned char>(c)));
          if (!std::isxdigit(static_cast<unsigned char>(h))) return ReportChar(partIndex, c);
          // A K digit covers four fuses, highest bit first: A expands to 1010 and is stored as 0,
          // 1, 0, 1, because the digit 0 means intact.
          bits = ExpandStimulusValue(std::string(1, h), "4");
        }
        for (char b : bits) {
          if (at >= fuseCount) return fail(kMsgTooManyFuses);
          record.fuses[size_t(at++)] = b == '0' ? 1 : 0;  // 0 is an intact fuse
          anyData = true;
        }
      }
    }
  }
  // A file with only QF and F is complete as well: each fuse takes the default.
  if (!created && fuseCount >= 0 && defaultState >= 0) {
    record.fuses.assign(size_t(fuseCount), uint8_t(defaultState));
    created = anyData = true;
  }
  if (!created || !anyData) return fail(kMsgNoData);
  for (size_t k = 0; k < record.fuses.size(); ++k)
    if (record.fuses[k] == kUndefined) return fail(kMsgUndefinedFuse, std::to_string(k).c_str());
  record.fuseCount = fuseCount;
  record.fileProgrammed = true;
  return 0;
}

// Needs record.fuseCount to be set beforehand. X$A5$ gives the fuses 1, 0, 1, 0, 0, 1, 0, 1; bits
// beyond the fuse count are dropped and fuses without a bit stay 0. Blank text is legal and leaves
// the whole array unconnected.
int ParsePldData(int partIndex, const std::string& text, PldDataRecord& record) {
  record.fuses.assign(size_t(record.fuseCount), 0);
  size_t first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  if (first >= text.size()) return 0;
  const char radix = char(std::toupper(static_cast<unsigned char>(text[first])));
  const char* digit = radix == 'B' ? "1" : radix == 'O' ? "3" : radix == 'X' ? "4" : nullptr;
  if (!digit) return ReportDigitalPartError(partIndex, kMsgRadix);
  const size_t a = text.find('$', first);
  const size_t b = a == std::string::npos ? a : text.find('$', a + 1);
  std::string digits = a == std::string::npos ? std::string() : text.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  digits.erase(std::remove_if(digits.begin(), digits.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
               digits.end());
  for (char& c : digits) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The format repeats the radix digit once per data digit, so each expands to 1, 3 or 4 bits. A
  // character outside the radix comes back as copies of itself, and the test for 0 and 1 in the
  // loop then catches it.
  const std::string bits = ExpandStimulusValue(digits, std::string(digits.size(), digit[0]));
  for (size_t k = 0; k < bits.size() && k < record.fuses.size(); ++k) {
    if (bits[k] != '0' && bits[k] != '1') return ReportChar(partIndex, bits[k]);
    record.fuses[k] = bits[k] == '1' ? 1 : 0;
  }
  return 0;
}

int BuildPldPrimitives(int partIndex, int delaySelect, int* failedPart) {
  DigitalNetlist& D = gDigital;
  const DigitalPart& part = D.circuit.parts[size_t(partIndex)];
  const int kind = part.kind;
  auto record = std::make_unique<PldDataRecord>();
  record->fuseCount = PldFuseCount(part, kind);
  int r = 0;
  std::string file;
  if (const std::string* f = part.Attribute("FILE")) file = *f;
  file.erase(std::remove(file.begin(), file.end(), '"'), file.end());
  if (!file.empty()) {
    r = ReadJedecFile(partIndex, file, *record);
  } else {
    const std::string* data = part.Attribute("DATA");
    r = ParsePldData(partIndex, data ? *data : std::string(), *record);
  }
  if (r) {
    if (failedPart) *failedPart = part.source;
    return 15055;
  }
  const int inputs = int(part.nodes.size()) - part.outputs;
  const bool complemented = Complemented(kind);
  // In the default layout the two fuses of an input lie side by side and each output has its own
  // row. With 3 inputs and complements, output 1 and input 2 use fuse 0 + 1 * 6 + 2 * 2 = 10, and
  // the complement uses 11.
  int base = 0, distance = 1, step = complemented ? 2 : 1, row = step * inputs;
  // The model's layout applies to file data only; DATA text keeps the default one. Absent or
  // non-positive values read as 0, which leaves a scale at its default. The row is worked out
  // after the step because its fallback uses it.
  if (record->fileProgrammed && part.timingModel >= 0) {
    const std::vector<double>& v = D.circuit.models[size_t(part.timingModel)].values;
    auto value = [&](int k) { return k < int(v.size()) && v[size_t(k)] > 0 ? int(v[size_t(k)]) : 0; };
    base = value(kOffset);
    distance = value(kCompOffset) - base;
    if (value(kInScale) > 0) step = value(kInScale);
    row = value(kOutScale) > 0 ? value(kOutScale) : step * inputs;
  }
  // The index the record gets when it is pushed after the loop. The primitives store it earlier,
  // so nothing else may enter pldData in between.
  const int data = int(D.pldData.size());
  record->prim = D.primCount + 1;
  for (int h = 0; h < part.outputs; ++h) {
    const int p = AppendPrimitive(partIndex, kind, kClassPld, delaySelect);
    D.primData[size_t(p)] = data;
    for (int k = 0; k < inputs; ++k) {
      const int fuse = base + h * row + k * step;
      // A file may declare fewer fuses than the layout reaches, so the computed index is checked
      // before each use.
      if (fuse < 0 || fuse >= int(record->fuses.size())) {
        if (failedPart) *failedPart = part.source;
        return ReportDigitalPartError(partIndex, kMsgTooMuchData);
      }
      const int node = part.nodes[size_t(k)];
      if (record->fuses[size_t(fuse)] == 1) {
        D.pinList.push_back(node);
      } else if (complemented) {
        const int other = fuse + distance;
        if (other < 0 || other >= int(record->fuses.size())) {
          if (failedPart) *failedPart = part.source;
          return ReportDigitalPartError(partIndex, kMsgTooMuchData);
        }
        if (record->fuses[size_t(other)] == 1) D.pinList.push_back(-node);
      }
    }
    D.pinList.push_back(part.nodes[size_t(inputs + h)]);
    D.pinList.push_back(1);
  }
  D.pldData.push_back(std::move(record));
  return 0;
}

// Without a connected input the AND family starts from 1 and the OR family from 0, and the
// inverted kinds turn that round at the end.
int EvaluatePldArray(int prim) {
  const DigitalNetlist& D = gDigital;
  const int kind = D.primKind[size_t(prim)];
  const int first = D.pinStart[size_t(prim)], last = OutputsBegin(prim);
  auto levelOf = [&](int entry) -> int {
    const int state = D.nodeState[size_t(std::abs(entry))];
    int level = StrengthOf(state) ? LevelOf(state) : kLevelZ;
    if (level >= kLevelX) return kLevelX;
    return entry < 0 ? GateNot(level) : level;
  };
  const int family = Family(kind);
  int result;
  if (family == 0 || family == 3) {
    bool unknown = false, rising = false, falling = false, low = false;
    for (int e = first; e < last && !low; ++e) {
      const int level = levelOf(D.pinList[size_t(e)]);
      if (level == kLevel0) low = true;
      else if (level == kLevelX) unknown = true;
      else if (level == kLevelR) rising = true;
      else if (level == kLevelF) falling = true;
    }
    // The order of the tests is the ranking: one low input decides the gate, an unknown hides
    // edges, and rising mixed with falling gives falling.
    result = low ? kLevel0 : unknown ? kLevelX : falling ? kLevelF : rising ? kLevelR : kLevel1;
  } else if (family == 1 || family == 4) {
    bool unknown = false, rising = false, falling = false, high = false;
    for (int e = first; e < last && !high; ++e) {
      const int level = levelOf(D.pinList[size_t(e)]);
      if (level == kLevel1) high = true;
      else if (level == kLevelX) unknown = true;
      else if (level == kLevelR) rising = true;
      else if (level == kLevelF) falling = true;
    }
    result = high ? kLevel1 : unknown ? kLevelX : falling ? kLevelF : rising ? kLevelR : kLevel0;
  } else {
    // An exclusive or needs two selected inputs; with fewer its output is unknown.
    result = last - first >= 2 ? GateXor(levelOf(D.pinList[size_t(first)]), levelOf(D.pinList[size_t(first) + 1]))
                               : kLevelX;
  }
  return family >= 3 ? GateNot(result) : result;
}

}  // namespace kv
