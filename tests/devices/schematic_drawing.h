// A schematic circuit file drawn part by part in a test, for the parts that
// have no SPICE element letter (or are tested as drawn).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kv::test {

// A schematic drawn part by part: every part on its own row, its pins named
// by node flags (a node "0" is a ground symbol).
class Drawing {
 public:
  // A two-pin part (pins at x and x + 6).
  void TwoPin(const char* comp, const char* name, const char* value, const char* a, const char* b) {
    const int y = NextRow();
    Comp(comp, 10, y, name, "VALUE", value);
    Node(a, 10, y);
    Node(b, 16, y);
  }
  // A two-pin part with several attributes (key, value).
  void TwoPinWith(const char* comp, const char* name, const std::vector<std::pair<const char*, const char*>>& attrs,
                  const char* a, const char* b) {
    const int y = NextRow();
    items_ += "[Comp]\nName=" + std::string(comp) + "\nGrid=" + Grid(10, y) + "\n\n[Attr]\nONV=16,-16,PART," + name +
              "\n\n";
    for (const auto& [key, value] : attrs)
      items_ += "[Attr]\nONV=16,-16," + std::string(key) + "," + value + "\n\n";
    Node(a, 10, y);
    Node(b, 16, y);
  }
  // An opamp: + input, - input, VEE, output, VCC.
  void Opamp(const char* name, const char* model, const char* inP, const char* inN, const char* out) {
    const int y = NextRow() + 4;
    row_ += 1;
    Comp("Opamp", 10, y, name, "MODEL", model);
    Node(inP, 10, y + 2);
    Node(inN, 10, y - 2);
    Node("VEE", 13, y + 4);
    Node(out, 16, y);
    Node("VCC", 13, y - 4);
  }
  // A window switch: switched pins, then control pins.
  void Switch(const char* name, const char* value, const char* a, const char* b, const char* cp,
              const char* cn) {
    const int y = NextRow();
    row_ += 1;
    Comp("Switch", 10, y, name, "VALUE", value);
    Node(a, 16, y);
    Node(b, 16, y + 4);
    Node(cp, 10, y);
    Node(cn, 10, y + 4);
  }
  // Any part: its attributes, and its pins as (dx, dy, node) from the
  // part's origin (none for a part without pins, such as a K).
  struct Pin {
    int dx, dy;
    const char* node;
  };
  void Part(const char* comp, const char* name, const std::vector<std::pair<const char*, const char*>>& attrs,
            const std::vector<Pin>& pins) {
    const int y = NextRow();
    row_ += 1;
    items_ += "[Comp]\nName=" + std::string(comp) + "\nGrid=" + Grid(10, y) + "\n\n[Attr]\nONV=16,-16,PART," + name +
              "\n\n";
    for (const auto& [key, value] : attrs)
      items_ += "[Attr]\nONV=16,-16," + std::string(key) + "," + value + "\n\n";
    for (const Pin& pin : pins) Node(pin.node, 10 + pin.dx, y + pin.dy);
  }
  // A four-pin part with the pins of a line: A+, A- at the left, B+, B- at
  // the right (a switch: the switched pins right, the control pins left).
  void FourPin(const char* comp, const char* name, const std::vector<std::pair<const char*, const char*>>& attrs,
               const char* aPos, const char* aNeg, const char* bPos, const char* bNeg) {
    Part(comp, name, attrs, {{0, 0, aPos}, {0, 4, aNeg}, {6, 0, bPos}, {6, 4, bNeg}});
  }
  // A component definition the file carries ("[CompDef]" section text).
  void Define(const std::string& compDef) { defs_ += compDef + "\n"; }
  // A macro's definition, drawn with a resistor's shape: each pin its name,
  // kind ('a' analog, 'd' digital) and grid offset.
  struct MacroPin {
    const char* name;
    char kind;
    int dx, dy;
  };
  void DefineMacro(const std::string& name, const std::vector<MacroPin>& pins) {
    std::string def = "[CompDef]\nName=" + name +
                      "\nDefinition=Macro\nShape=Resistor\nMask=4096\nLabel Offset=16,-16,16,-16\nPinCnt=" +
                      std::to_string(pins.size()) + "\n";
    for (const MacroPin& p : pins)
      def += "Pin=\"" + std::string(p.name) + "\"," + p.kind + "," + std::to_string(p.dx) + "," + std::to_string(p.dy) + "\n";
    Define(def);
  }
  std::string File(const std::string& models) const {
    return "[Main]\nFileType=CIR\nVersion=7.00\nProgram=Kirvane\n\n" + defs_ + items_ + "[Text Area]\nLen=" +
           std::to_string(models.size()) + "\n" + models + "\n";
  }

 private:
  int NextRow() { return 10 * ++row_; }
  void Comp(const char* comp, int x, int y, const char* name, const char* key, const char* value) {
    items_ += "[Comp]\nName=" + std::string(comp) + "\nGrid=" + Grid(x, y) + "\n\n[Attr]\nONV=16,-16,PART," + name +
              "\n\n[Attr]\nONV=16,-16," + key + "," + value + "\n\n";
  }
  void Node(const char* name, int x, int y) {
    if (std::string(name) == "0") items_ += "[Comp]\nName=Ground\nGrid=" + Grid(x, y) + "\n\n";
    else items_ += "[Flag]\nText=" + std::string(name) + "\nGrid=" + Grid(x, y) + "\n\n";
  }
  static std::string Grid(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  std::string defs_, items_;
  int row_ = 0;
};

}  // namespace kv::test
