/*
 * Turns a text table of two-port S-parameters into four tables of admittance over frequency, in dB
 * and degrees, for voltage-controlled current sources. ReadSParameterPart finds the file, lets
 * ReadSParameterFile collect its rows and converts each row in place; BuildYTable then samples one
 * of the four entries, and ExpandSParameterPart prints all four as G lines. SParameterFile carries
 * the state between the steps: the key line's scale and format act on the rows read after it, and
 * its resistance on the conversion. Failures deliver their message where they are found, so
 * callers only pass 15055 on.
 */
#include "netlist/sparam_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/c_locale.h"
#include "core/file_paths.h"
#include "core/text_helpers.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_text.h"

namespace kv {

namespace {

using Cx = std::complex<double>;
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

int Fail(const std::string& text, const std::string& partName, const std::string& path) {
  NetlistMessage m;
  m.id = 0;
  m.text = text;
  if (!partName.empty()) m.details.push_back({"Part:", partName});
  m.details.push_back({"File:", path});
  DeliverNetlistMessage(std::move(m));
  return 15055;
}

// A division whose divisor has zero magnitude uses 1e-50 for its squared magnitude.
Cx Divide(Cx a, Cx b) {
  // With b = 0 the conjugate is 0 as well, so a finite a gives 0 and not NaN.
  double m = std::norm(b);
  if (m == 0) m = 1e-50;
  return a * std::conj(b) / m;
}

// A line that ends too early passes c = 0, which is shown as a blank because a NUL would cut the
// message short for its reader.
std::string KeyError(char c, const char* missing) {
  char b[120];
  std::snprintf(b, sizeof b, "Error unknown '%c' found in key line, missing %s.", c ? c : ' ', missing);
  return b;
}

}  // namespace

int ParseSParameterKeyLine(SParameterFile& f, const std::string& line, const std::string& partName) {
  const char* p = line.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '#') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  f.multiplier = 1;
  switch (*p) {
    case 'K': f.multiplier = 1e3; ++p; break;
    case 'M': f.multiplier = 1e6; ++p; break;
    case 'G': f.multiplier = 1e9; ++p; break;
    case 'T': f.multiplier = 1e12; ++p; break;
    default: break;
  }
  // The scale letter must touch the unit: "GHz" passes, "G Hz" fails here on the blank.
  if (!(p[0] == 'H' || p[0] == 'h') || !(p[1] == 'Z' || p[1] == 'z'))
    return Fail(KeyError(*p, "Hz"), partName, f.path);
  p += 2;
  while (*p == ' ' || *p == '\t') ++p;
  if (!(*p == 'S' || *p == 's')) return Fail(KeyError(*p, "S"), partName, f.path);
  ++p;
  while (*p == ' ' || *p == '\t') ++p;
  char a = AsciiUpper(p[0]);
  // The second letter is read only when the first is not the terminator, so p never looks past the
  // end of the line.
  char b = a ? AsciiUpper(p[1]) : 0;
  if (a == 'M' && b == 'A') f.format = 0;
  else if (a == 'R' && b == 'I') f.format = 4;
  else if (a == 'D' && b == 'B') f.format = 1;
  else return Fail(KeyError(*p, "MA or RI"), partName, f.path);
  p += 2;
  while (*p == ' ' || *p == '\t') ++p;
  if (!(*p == 'R' || *p == 'r')) return Fail(KeyError(*p, "R"), partName, f.path);
  ++p;
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  double r = ParseDouble(p, &end);
  if (end == p) return Fail("Error in key line Missing R value.", partName, f.path);
  f.referenceResistance = r;
  f.phaseUnit = 2;
  return 0;
}

// Only rows is cleared: multiplier, format and resistance stay as the caller passed them unless a
// key line sets them, so a file without one needs a fresh SParameterFile to get the defaults.
int ReadSParameterFile(const std::string& path, SParameterFile& f, const std::string& partName) {
  f.path = path;
  f.rows.clear();
  SpiceSource source;
  if (int r = source.OpenFile(path)) {
    NetlistMessage m;
    m.id = r;
    m.text = FormatNetlistMessage(15007, path.c_str());
    if (!partName.empty()) m.details.push_back({"Part:", partName});
    m.details.push_back({"File:", path});
    DeliverNetlistMessage(std::move(m));
    return 15055;
  }
  std::string line;
  bool inTable = false;
  std::vector<SParameterRow> rows;
  while (source.ReadRawLine(line)) {
    if (line.size() > 5002) line.resize(5002);
    size_t k = line.find_first_not_of(" \t");
    char first = k == std::string::npos ? 0 : line[k];
    bool digit = first >= '0' && first <= '9';
    if (!inTable) {
      if (first == '#') {
        if (ParseSParameterKeyLine(f, line.substr(k), partName)) return 15055;
        continue;
      }
      // Before the table, blank lines, comments and text are passed over; once it has begun, only
      // '!' lines are, and a blank line or a second '#' line ends it.
      if (!digit) continue;
      inTable = true;
    } else {
      if (first == '!') continue;
      if (!digit) break;
    }
    double v[9] = {};
    const char* p = line.c_str() + k;
    int n = 0;
    for (; n < 9; ++n) {
      char* end = nullptr;
      v[n] = ParseDouble(p, &end);
      if (end == p) break;
      p = end;
    }
    if (n < 9) break;  // a short line ends the table
    SParameterRow row;
    row.frequency = v[0] * f.multiplier;
    // A row at frequency 0 is dropped without ending the table.
    if (v[0] == 0) continue;
    // Frequencies must rise strictly: a repeated or lower one ends the table and keeps the rows
    // before it.
    if (!rows.empty() && !(row.frequency > rows.back().frequency)) break;
    // File order S11, S21, S12, S22; row order S11, S12, S21, S22.
    const int slot[4] = {0, 2, 1, 3};
    // For s = 1 the pair v[3], v[4] is S21 and goes to p[2].
    for (int s = 0; s < 4; ++s) {
      double x = v[1 + 2 * s], y = v[2 + 2 * s];
      Cx c;
      if (f.format == 4) c = Cx(x, y);
      else {
        // Decibels are of amplitude, hence x / 20: -20 dB gives 0.1.
        double mag = f.format == 1 ? std::pow(10.0, x * 0.05) : x;
        c = std::polar(mag, y / kDegrees);
      }
      row.p[slot[s]] = c;
    }
    rows.push_back(row);
  }
  if (rows.empty()) {
    char b[600];
    std::snprintf(b, sizeof b, "Can't find the table in the file %s.", path.c_str());
    return Fail(b, partName, path);
  }
  f.rows = std::move(rows);
  return 0;
}

// The inputs are copied before out is written, so out and in may be the same row, as in
// ReadSParameterPart. Example with r = 50: S11 = S22 = 1/3 and S12 = S21 = 2/3 (50 ohm in series)
// give d = 4/3, Y11 = Y22 = 0.02 and Y12 = Y21 = -0.02.
void SParametersToY(SParameterRow& out, const SParameterRow& in, double r) {
  double y0 = 1.0 / r;
  Cx s11 = in.p[0], s12 = in.p[1], s21 = in.p[2], s22 = in.p[3];
  Cx one(1, 0);
  Cx d = (one + s11) * (one + s22) - s12 * s21;
  out.frequency = in.frequency;
  out.p[0] = Divide(y0 * ((one - s11) * (one + s22) + s12 * s21), d);
  out.p[3] = Divide(y0 * ((one + s11) * (one - s22) + s12 * s21), d);
  out.p[1] = Divide(-2.0 * y0 * s12, d);
  out.p[2] = Divide(-2.0 * y0 * s21, d);
}

int ReadSParameterPart(const std::string& fileText, const std::string& partName, SParameterFile& yTable) {
  char path[kMaxPathText];
  CopyStringN(path, fileText.c_str(), sizeof path);
  ResolveFileName(path, kDirData);
  if (ReadSParameterFile(path, yTable, partName)) return 15055;
  for (SParameterRow& row : yTable.rows) SParametersToY(row, row, yTable.referenceResistance);
  return 0;
}

std::vector<FrequencyTableEntry> BuildYTable(const std::vector<SParameterRow>& y, int index) {
  std::vector<FrequencyTableEntry> t;
  double lastPhase = 0;
  auto add = [&](double f, Cx v) {
    // |Y| below 1e-10 (an exact 0 too: a port that does not reach the
    // other) is taken as 1e-10, -200 dB.
    const double m2 = std::norm(v);
    const double db = 10.0 * std::log10(m2 < 1e-20 ? 1e-20 : m2);
    double ph = std::atan2(v.imag(), v.real()) * kDegrees;
    // Phase is kept continuous, so that interpolating between entries does not sweep through a
    // false turn: after 170 degrees, a raw -170 is stored as 190.
    if (!t.empty()) {
      while (ph - lastPhase > 180) ph -= 360;
      while (ph - lastPhase < -180) ph += 360;
    }
    lastPhase = ph;
    t.push_back({f, db, ph});
  };
  // Each interval gives its lower row and nine points between, linear in the real and imaginary
  // parts; the upper row comes as j = 0 of the next interval, so none appears twice. From 1 to 2
  // GHz, j = 3 lies at 1.3 GHz with w = 0.3.
  for (size_t k = 0; k + 1 < y.size(); ++k)
    for (int j = 0; j < 10; ++j) {
      double w = j / 10.0;
      add(y[k].frequency + j * (y[k + 1].frequency - y[k].frequency) / 10.0,
          y[k].p[index] + w * (y[k + 1].p[index] - y[k].p[index]));
    }
  if (!y.empty()) add(y.back().frequency, y.back().p[index]);
  if (!t.empty()) {
    // Both end entries are doubled, making 13 entries for two rows; ExpandSParameterPart leaves
    // the copies out.
    t.insert(t.begin(), t.front());
    t.push_back(t.back());
  }
  return t;
}

std::string ExpandSParameterPart(const SParameterFile& yFile, const std::string& partName,
                                 const std::string nodes[4], std::string* resistorLines) {
  static const char* kNames[4] = {"Y11", "Y12", "Y21", "Y22"};
  // Index pairs into nodes: Y12 (s = 1) drives a current between nodes 0 and 1 from the voltage
  // across nodes 2 and 3.
  const int out[4][2] = {{0, 1}, {0, 1}, {2, 3}, {2, 3}};
  const int ctl[4][2] = {{0, 1}, {2, 3}, {0, 1}, {2, 3}};
  std::string text;
  char b[512];
  for (int s = 0; s < 4; ++s) {
    std::vector<FrequencyTableEntry> table = BuildYTable(yFile.rows, s);
    std::snprintf(b, sizeof b, "G_%s_%s %s %s FREQ {V(%s,%s)} =DB %s ", kNames[s], partName.c_str(),
                  nodes[out[s][0]].c_str(), nodes[out[s][1]].c_str(), nodes[ctl[s][0]].c_str(),
                  nodes[ctl[s][1]].c_str(), yFile.phaseUnit == 2 ? "DEG" : "");
    text += b;
    // Written as e + 1 < size because size() - 1 would wrap around on an empty table.
    for (size_t e = 1; e + 1 < table.size(); ++e) {
      // Sixteen decimals make 17 significant digits, enough to read the same double back.
      FormatC(b, sizeof b, "\n+(%3.16e,%3.16e,%3.16e)", table[e].frequency, table[e].magnitudeDb,
                    table[e].phaseDegrees);
      text += b;
    }
    text += " ; Expanded from " + partName + "\n";
    // Lines are appended, and each port gets two resistors, since two sources sense it; a null
    // pointer leaves them out.
    if (resistorLines) {
      std::snprintf(b, sizeof b, "R_%s_%s %s %s 1G ; Expanded from %s\n", kNames[s], partName.c_str(),
                    nodes[ctl[s][0]].c_str(), nodes[ctl[s][1]].c_str(), partName.c_str());
      *resistorLines += b;
    }
  }
  return text;
}

}  // namespace kv
