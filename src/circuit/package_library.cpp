#include "circuit/package_library.h"

#include <new>

#include <cstdlib>
#include <cstring>

#include "circuit/component_def.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/schematic_records.h"
#include "core/key_file.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/text_helpers.h"

namespace kv {

namespace {
constexpr int kAlreadyReported = 15055;

// Key names of the footprint lines, by PcbFormat.
constexpr const char* kFootprintKeys[4] = {"ACCEL", "ORCAD", "PROTEL", "PADS"};

bool SameNoCase(const std::string& a, const std::string& b) { return EqualsNoCase(a.c_str(), b.c_str()); }

const char* Field(FieldCursor& cursor) {
  if (!cursor.pos || !*cursor.pos) return "";
  const char* f = NextField(cursor);
  return f ? f : "";
}

// One pad line "P<d>=pin[,gate][,name]"; the gate field only in a complex
// package, the name defaulting to the pad's 1-based number.
void ReadPad(Package& p, int d, char* value) {
  FieldCursor cursor{value};
  const char* pin = Field(cursor);
  if (!*pin) return;
  PackagePad& pad = p.pads[size_t(d)];
  pad.pinIndex = EqualsNoCase(pin, "NC#") ? kPadNotConnected : std::atoi(pin);
  const char* next = Field(cursor);
  // In a complex package the second field is the gate's place; an empty one
  // (a pad of no gate) still leaves the name in the third.
  const bool gateField = p.complex && (*next || (cursor.pos && *cursor.pos));
  if (gateField) {
    pad.gate = next[0];
    next = Field(cursor);
  }
  pad.padName = *next ? std::string(next) : std::to_string(d + 1);
}

}  // namespace

std::vector<std::unique_ptr<Package>>& PackageList() {
  static std::vector<std::unique_ptr<Package>> list;
  return list;
}

void ClearPackageList() { PackageList().clear(); }

std::string DefaultPackageLibraryPath() { return ShippedLibraryPath("Standard.pkg"); }

int Package::SetPadCount(int n) {
  if (n < 0) n = 0;
  // A count no footprint has (a damaged file) would ask for gigabytes.
  if (n > kMaxPadCount) {
    pads.clear();
    return kMsgInsufficientMemory;
  }
  const size_t old = pads.size();
  try {
    pads.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    pads.clear();
    return kMsgInsufficientMemory;
  }
  for (size_t i = old; i < pads.size(); ++i) pads[i] = PackagePad{};
  return 0;
}

const std::string& Package::ComponentName() const { return component ? component->Name : componentText; }

int Package::FindGatePad(const SchematicItem& part, int pin, bool* notConnectedSeen) const {
  char gate = 0;
  if (complex)
    if (const Attribute* a = part.FindAttrByName("GATE"); a && !a->text.empty()) gate = a->text[0];
  bool seen = false;
  int found = -1;
  for (size_t i = 0; i < pads.size() && found < 0; ++i) {
    const PackagePad& pad = pads[i];
    if (pad.pinIndex == kPadNotConnected) seen = true;
    else if (pad.pinIndex == pin && (!complex || pad.gate == gate || pad.gate == '*')) found = int(i);
  }
  if (notConnectedSeen) *notConnectedSeen = seen;
  return found;
}

const std::string* Package::PadNameOfPin(const SchematicItem& part, int pin, bool* notConnectedSeen) const {
  const int pad = FindGatePad(part, pin, notConnectedSeen);
  return pad < 0 ? nullptr : &pads[size_t(pad)].padName;
}

int ReadPackageLibrary(const std::string& path) {
  const std::string file = path.empty() ? LibraryReadPath(DefaultPackageLibraryPath(), "Standard.pkg") : path;
  CKeyFile in;
  if (int code = in.LoadFile(file.c_str())) {
    ReportMessage("EM", code, "File:", file.c_str());
    return kAlreadyReported;
  }
  auto& list = PackageList();
  Package* p = nullptr;
  const ComponentDef* lastComponent = nullptr;
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  // Whole values: component names hold blanks ("Digital LED").
  while (in.ReadBufferLine(line, sizeof line) == 0) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (!key[0] || key[0] == ';') continue;
    if (!std::strcmp(key, "M") || !std::strcmp(key, "MASTER")) {
      list.push_back(std::make_unique<Package>());
      p = list.back().get();
      p->name = value;
      continue;
    }
    if (!p) continue;  // the header and anything else before the first package
    bool footprint = false;
    for (int f = 0; f < 4; ++f)
      if (!std::strcmp(key, kFootprintKeys[f])) {
        p->footprint[f] = value;
        footprint = true;
      }
    if (footprint) continue;
    if (!std::strcmp(key, "C")) {
      p->complex = EqualsNoCase(value, "YES");
    } else if (!std::strcmp(key, "O")) {
      p->optionalPins.emplace_back(value);
    } else if (!std::strcmp(key, "PINCNT")) {
      // A count that cannot be held is reported; the package keeps no pads
      // and the rest of the file is read.
      const long count = std::strtol(value, nullptr, 10);
      if (int e = p->SetPadCount(count > Package::kMaxPadCount ? Package::kMaxPadCount + 1 : int(count)))
        ReportMessage("EM", e, "File:", file.c_str());
    } else if (!std::strcmp(key, "COMP")) {
      // Consecutive packages of one component look it up once.
      if (lastComponent && EqualsNoCase(lastComponent->Name.c_str(), value)) {
        p->component = lastComponent;
      } else {
        const ComponentDef* def = FindComponentDef(value);
        p->component = def == MissingComponent() ? nullptr : def;
      }
      if (p->component) lastComponent = p->component;
      else p->componentText = value;
    } else if (key[0] == 'P' && key[1] >= '0' && key[1] <= '9') {
      const int d = std::atoi(key + 1);
      if (d >= 0 && d < int(p->pads.size())) ReadPad(*p, d, value);
    }
  }
  return 0;
}

int WritePackageLibrary(const std::string& path) {
  // Never the shipped file, which the next build or update replaces.
  const std::string file = LibraryWritePath(path.empty() ? DefaultPackageLibraryPath() : path, "Standard.pkg");
  CKeyFile out;
  if (int e = out.OpenWrite(file.c_str())) return e;
  out.WriteSection("Main");
  out.WriteFileHeader("PKG", 0x10000);
  out.WriteSection("Data");
  static constexpr const char* kKeys[4] = {"Accel", "OrCad", "Protel", "PADS"};
  for (const auto& p : PackageList()) {
    out.WriteString("M", p->name.c_str());
    for (int f = 0; f < 4; ++f)
      if (!p->footprint[f].empty()) out.WriteString(kKeys[f], p->footprint[f].c_str());
    if (p->complex) out.WriteString("C", "Yes");
    for (const std::string& o : p->optionalPins) out.WriteString("O", o.c_str());
    out.WriteInt("PinCnt", int(p->pads.size()));
    out.WriteString("Comp", p->ComponentName().c_str());
    for (size_t d = 0; d < p->pads.size(); ++d) {
      const PackagePad& pad = p->pads[d];
      std::string value = pad.pinIndex == kPadNotConnected ? std::string("NC#") : std::to_string(pad.pinIndex);
      // A complex pad keeps its gate's place even without a gate, so that
      // its name reads back as a name.
      if (p->complex) value += pad.gate ? std::string(",") + pad.gate : std::string(",");
      if (pad.padName != std::to_string(d + 1)) value += "," + pad.padName;
      out.WriteString(("P" + std::to_string(d)).c_str(), value.c_str());
    }
    out.WriteText("\n");
  }
  return out.Close();
}

const Package* FindPackage(const SchematicItem& part) {
  const ComponentDef* def = part.def;
  if (!def) return nullptr;
  auto byName = [&](const std::string& text) -> const Package* {
    if (text.empty()) return nullptr;
    for (const auto& p : PackageList())
      if (p->component == def && SameNoCase(p->name, text)) return p.get();
    return nullptr;
  };
  const Attribute* package = part.FindAttrByName("PACKAGE");
  if (const Package* p = byName(package ? package->text : std::string())) return p;
  // A generic part whose MODEL names a specific component of the same kind
  // and pin layout takes that component's package.
  const std::string model = part.AttrText(kAttrModel);
  if (!model.empty())
    for (const auto& p : PackageList()) {
      const ComponentDef* c = p->component;
      if (c && c->Kind == def->Kind && c->PinCount() == def->PinCount() && c->Data1 == def->Data1 &&
          c->Data2 == def->Data2 && SameNoCase(c->Name, model))
        return p.get();
    }
  if (const Package* p = byName(part.AttrText(kAttrName))) return p;
  return byName(def->Name);
}

const std::string* PackagePinText(const SchematicItem& part, int pin) {
  const Package* p = FindPackage(part);
  return p ? p->PadNameOfPin(part, pin) : nullptr;
}

}  // namespace kv
