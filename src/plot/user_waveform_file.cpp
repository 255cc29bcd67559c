#include "plot/user_waveform_file.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/c_locale.h"
#include "core/file_paths.h"
#include "core/key_file.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/pending_error.h"
#include "core/text_helpers.h"
#include "devices/independent_source.h"
#include "engine/engine_modes.h"

namespace kv {

namespace {

// The data-line layouts; the NoX forms carry no X column and match a run of
// any variable.
enum UserDataFormat : int { kFormatNone = -1, kFormatSimple = 0, kFormatComplex = 1, kFormatSimpleNoX = 2, kFormatComplexNoX = 3 };
constexpr const char* kFormatNames[] = {"Simple", "Complex", "SimpleNoX", "ComplexNoX"};

int FormatIndex(const char* text) {
  for (int i = 0; i < 4; ++i)
    if (EqualsNoCase(text, kFormatNames[i])) return i;
  return kFormatNone;
}

std::string Upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  return s;
}

// The numbers of a data line: fields end at a comma or a blank (blanks
// around them skipped), each at most 49 characters.
int ParseDataLine(const char* line, double* out, int most) {
  int n = 0;
  const char* p = line;
  while (*p && n < most) {
    while (*p == ' ' || *p == '\t') ++p;
    char field[50];
    int k = 0;
    while (*p && *p != ',' && *p != ' ' && *p != '\t') {
      if (k < 49) field[k++] = *p;
      ++p;
    }
    field[k] = '\0';
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ',') ++p;
    out[n++] = ParseDouble(field);
  }
  return n;
}

struct StoredCurve {
  std::string label;
  std::vector<std::pair<double, double>> points;  // time, value
};

// The fields of a file of the older layouts: the text stream's fields (up
// to a comma or a line end), a number also ending at a blank, so files
// written with blanks between their numbers read as those with commas; a
// label is the rest of its field, blanks and all.
class OldFields {
 public:
  explicit OldFields(CTextStream& in) : in_(in) {}
  bool Text(std::string& out) {
    if (!rest_.empty()) {
      out = std::exchange(rest_, {});
      return true;
    }
    char field[kKeyLineSize];
    for (;;) {
      if (in_.ReadField(field, kKeyLineSize)) return false;
      TrimWhiteSpace(field);
      if (field[0]) break;
    }
    out = field;
    return true;
  }
  bool Number(std::string& out) {
    std::string field;
    if (!Text(field)) return false;
    const size_t end = field.find_first_of(" \t");
    if (end != std::string::npos) {
      const size_t next = field.find_first_not_of(" \t", end);
      rest_ = field.substr(next);
      field.resize(end);
    }
    out = field;
    return true;
  }

 private:
  CTextStream& in_;
  std::string rest_;  // what follows a number in its field
};

// The curves of a file of the older layouts (see EnsureUserFileFormat);
// false when a "Version=1" file holds fewer curves or points than it
// says, or a file of values holds none.
bool ReadOldUserFile(CTextStream& in, const char* firstLine, double tmin, double tmax,
                     std::vector<StoredCurve>& curves) {
  OldFields fields(in);
  std::string field, value;
  if (EqualsNoCase(firstLine, "Version=1")) {
    int n = 0, count = 0;
    if (fields.Number(field)) n = ParseInt(field.c_str());
    if (fields.Number(field)) count = ParseInt(field.c_str());
    if (n <= 0) n = 256;
    if (count <= 0) return false;
    for (int w = 0; w < count; ++w) {
      if (!fields.Text(field)) return false;
      curves.push_back({field, {}});
      for (int i = 0; i < n; ++i) {
        if (!fields.Number(field) || !fields.Number(value)) return false;
        curves.back().points.emplace_back(ParseValue(field.c_str()), ParseValue(value.c_str()));
      }
    }
    return true;
  }
  // Values only, spaced evenly over the transient range.
  std::vector<double> values;
  int n = 0;
  if (std::strchr(firstLine, '.')) {
    n = 256;
    values.push_back(ParseValue(firstLine));
  } else {
    n = ParseInt(firstLine);
  }
  while (int(values.size()) < n && fields.Number(field)) values.push_back(ParseValue(field.c_str()));
  if (values.empty()) return false;
  curves.push_back({"label vs T", {}});
  const double dt = n > 1 ? (tmax - tmin) / (n - 1) : 0.0;
  for (size_t i = 0; i < values.size(); ++i) curves.back().points.emplace_back(tmin + double(i) * dt, values[i]);
  return true;
}

// Rewrites an older file in the present layout (through a temporary file, so
// a failed write leaves it as it was). A file whose data cannot be read
// whole is left as it was: 5355.
int ConvertOldUserFile(const std::string& path, double tmin, double tmax) {
  std::vector<StoredCurve> curves;
  {
    CTextStream in;
    if (int code = in.OpenRead(path.c_str())) return code;
    char first[kKeyLineSize];
    in.ReadWholeLine(first, sizeof first);
    TrimWhiteSpace(first);
    const bool whole = ReadOldUserFile(in, first, tmin, tmax, curves);
    in.Close();
    if (!whole) return kMsgBadFormat;
  }
  CKeyFile out;
  if (int code = out.OpenWrite(path.c_str())) return code;
  WriteUserFileHeader(out);
  for (const StoredCurve& c : curves) out.WriteString("WaveformMenu", c.label.c_str());
  for (const StoredCurve& c : curves) {
    out.WriteSection("Waveform");
    out.WriteString("Label", c.label.c_str());
    out.WriteString("MainX", "T");
    out.WriteString("LabelX", "T");
    out.WriteString("LabelY", c.label.c_str());
    out.WriteString("Format", "Simple");
    out.WriteInt("Data Point Count", int(c.points.size()));
    for (const auto& [t, v] : c.points) out.Print("%.10G,%.10G,%.10G\n", t, t, v);
  }
  return out.Close();
}

}  // namespace

std::string GetWaveformXName(int analysis, const std::string& dcVariable1) {
  if (analysis == kAnalysisAc) return "F";
  if (analysis == kAnalysisDc) {
    char name[kKeyLineSize];
    CopyStringN(name, dcVariable1.c_str(), sizeof name);
    return "V(" + Upper(TrimWhiteSpace(name)) + ")";
  }
  return "T";
}

int WriteUserFileHeader(CKeyFile& file) {
  file.Print("[Main]\n");
  file.WriteFileHeader("USR", kUserFileVersion);
  file.WriteSection("Menu");
  file.Print(";Simple    = T,X,Y\n");
  file.Print(";SimpleNoX = T,Y\n");
  file.Print(";Complex   = F,Xr,Xi,Yr,Yi\n");
  file.Print(";ComplexNoX= F,Yr,Yi\n");
  file.Print(";FormatType = Simple | Complex | SimpleNoX | ComplexNoX\n");
  return file.Print(";Format=FormatType\n");
}

bool IsOlderUserFile(const std::string& path) {
  char first[kKeyLineSize];
  CTextStream in;
  if (in.OpenRead(path.c_str())) return false;  // missing: reading reports it
  if (in.ReadWholeLine(first, sizeof first)) first[0] = '\0';
  in.Close();
  TrimWhiteSpace(first);
  return !EqualsNoCase(first, "[Main]");
}

int EnsureUserFileFormat(const std::string& path, double tmin, double tmax) {
  if (!IsOlderUserFile(path)) return 0;
  if (ReportMessage("SME", 0x34, "File:", path.c_str(), kMsgUserFileConvert) != 6) return 1;
  if (int code = ConvertOldUserFile(path, tmin, tmax)) {
    // Said once; the file is read no further.
    ReportMessage("ME", "File:", path.c_str(), code);
    return 1;
  }
  ReloadOpenDocument(path.c_str());
  return 0;
}

int ReadUserWaveform(const std::string& mainX, UserSourceRecord& source, double tmin, double tmax) {
  UserWaveformData data;
  const int code = ReadUserWaveformData(mainX, source.fileName, source.label, tmin, tmax, data);
  source.sampleX = std::move(data.t);
  source.sampleY = std::move(data.y);
  return code;
}

int ReadUserWaveformData(const std::string& mainX, const std::string& fileName, const std::string& labelText,
                         double tmin, double tmax, UserWaveformData& data) {
  data = UserWaveformData{};
  const std::string label = labelText.empty() ? std::string("Label vs T") : labelText;
  const std::string path = NormalizeUserFileName(fileName);
  if (EnsureUserFileFormat(path, tmin, tmax)) return 0;

  CKeyFile in;
  if (int code = in.OpenRead(path.c_str())) return code;
  char line[kKeyLineSize];
  if (int code = in.ReadLine(line, sizeof line)) return code;
  if (!EqualsNoCase(line, "[Main]")) return kMsgBadFormat;
  if (int code = CheckUserFileHeader(in)) return code;

  // The keys of the section being read; a matching section's data follow
  // the key after which everything matches.
  struct Section {
    bool labelMatches = false, mainXMatches = false, labelX = false, labelY = false;
    int format = kFormatNone;
    int count = 0;
  } s;
  for (;;) {
    if (int code = in.ReadLine(line, sizeof line)) return code;
    if (!line[0]) break;
    char key[kKeyLineSize], value[kKeyLineSize];
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (!std::strcmp(key, "LABEL")) s.labelMatches = EqualsNoCase(value, label.c_str());
    else if (!std::strcmp(key, "MAINX")) s.mainXMatches = EqualsNoCase(value, mainX.c_str());
    else if (!std::strcmp(key, "LABELX")) s.labelX = true;
    else if (!std::strcmp(key, "LABELY")) s.labelY = true;
    else if (!std::strcmp(key, "FORMAT")) s.format = FormatIndex(value);
    else if (!std::strcmp(key, "DATA POINT COUNT")) s.count = ParseInt(value);
    else {
      s = Section{};  // a section line, a data line or any other key
      continue;
    }
    const bool noX = s.format == kFormatSimpleNoX || s.format == kFormatComplexNoX;
    if (!s.labelMatches || !(s.mainXMatches || noX) || !s.labelX || !s.labelY || s.format == kFormatNone ||
        s.count <= 0)
      continue;

    const int n = s.count;
    data.t.reserve(size_t(n));
    data.x.reserve(size_t(n));
    data.y.reserve(size_t(n));
    int read = 0;
    for (; read < n; ++read) {
      if (int code = in.ReadLine(line, sizeof line)) return code;
      if (!line[0] || line[0] == '[') break;
      double f[5] = {};
      ParseDataLine(line, f, 5);
      data.t.push_back(f[0]);
      // A stored curve without X was drawn against the run variable itself.
      switch (s.format) {
        case kFormatSimple: data.x.emplace_back(f[1], 0.0), data.y.emplace_back(f[2], 0.0); break;
        case kFormatSimpleNoX: data.x.emplace_back(f[0], 0.0), data.y.emplace_back(f[1], 0.0); break;
        case kFormatComplex: data.x.emplace_back(f[1], f[2]), data.y.emplace_back(f[3], f[4]); break;
        default: data.x.emplace_back(f[0], 0.0), data.y.emplace_back(f[1], f[2]); break;
      }
    }
    if (read < n) {
      if (read <= 2) {
        data = UserWaveformData{};
        SetErrorText(path.c_str());
        return kStreamEnd;
      }
      ReportMessage("MME", "X Expression:", mainX.c_str(), "Expression:", label.c_str(), kMsgUserCurveShort, read,
                    n);
    }
    return 0;
  }
  ReportMessage("MME", "X Expression:", mainX.c_str(), "Expression:", label.c_str(), kMsgUserCurveNotFound,
                path.c_str());
  return kMsgReported;
}

}  // namespace kv
