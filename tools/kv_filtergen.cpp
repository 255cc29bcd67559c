// Writes the filter designer's stage template file FILTER.BIN from its text
// source (tools/data/filter_templates.txt; the source's head describes the
// language). It refuses a template whose wiring would join points by
// accident (a pin, wire end or label lying inside a wire), whose input and
// output are not on its left and right edges, or a file of more than 61
// templates, so that a faulty source never reaches the program.
//
//   kv_filtergen <source> <FILTER.BIN>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "filter/stage_templates.h"

namespace {

using kv::TemplateRecord;

// The source's coordinates are shifted by this much in the file: the stages
// stand below the designer's supplies and right of the source (and of the
// source resistor of a passive ladder), inside the drawing area.
constexpr int kTemplateTop = 16, kTemplateLeft = 12;

// Check and Pins tell records apart by their kind alone: labels and wires have kinds of their own
// from the shared header, and whatever else is in a template is treated as a part with pins.
constexpr int16_t kResistor = 2, kInductor = 3, kCapacitor = 4, kGround = 18, kOpamp = 19;

// Ordered by x, then y, so that Check can hold points in a std::set, where a pin, wire end and
// label at one place count once.
struct Point {
  int x, y;
  bool operator<(const Point& o) const { return x != o.x ? x < o.x : y < o.y; }
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// The component library's pin offsets, turned by an orientation (bit 2
// mirrors y after the quarter turns).
Point Turn(int o, int dx, int dy) {
  // y grows downwards, so a quarter turn takes the far pin of a two-pin part from (6,0) to (0,6),
  // straight down. With bit 2 set as well (orientation 5) the same pin lands at (0,-6).
  int x, y;
  switch (o & 3) {
    case 0: x = dx, y = dy; break;
    case 1: x = -dy, y = dx; break;
    case 2: x = -dx, y = -dy; break;
    default: x = dy, y = -dx; break;
  }
  if (o & 4) y = -y;
  return {x, y};
}

// Pin positions in the coordinates of the record, in a fixed order. A resistor at (10,4) with
// orientation 1 has its pins at (10,4) and (10,10).
std::vector<Point> Pins(const TemplateRecord& r) {
  std::vector<std::pair<int, int>> offsets;
  switch (r.kind) {
    // The order matters: Parse picks entries 2 and 4 by index to place the supply labels.
    case kOpamp: offsets = {{0, 2}, {0, -2}, {3, 4}, {6, 0}, {3, -4}}; break;
    case kGround: offsets = {{0, 0}}; break;
    default: offsets = {{0, 0}, {6, 0}}; break;
  }
  std::vector<Point> pins;
  for (auto [dx, dy] : offsets) {
    const Point t = Turn(r.orientation, dx, dy);
    pins.push_back({r.x + t.x, r.y + t.y});
  }
  return pins;
}

// One section of the source. Its records keep the source's coordinates until main shifts them, so
// a copied template is not shifted twice.
struct Template {
  std::string name;
  std::vector<TemplateRecord> records;
  int line = 0;
};

// The text is cut to the record's field if it is too long; Parse refuses labels over 5 characters
// before they get here.
TemplateRecord Label(const std::string& text, int x, int y) {
  TemplateRecord r;
  r.kind = kv::kRecordLabel;
  std::snprintf(r.text, sizeof r.text, "%s", text.c_str());
  r.x = x, r.y = y;
  return r;
}

// x and y are the part's first pin or, for an opamp, the origin its pins are offset from.
// Orientation is the value Turn takes: an odd one stands the part upright, which moves its name
// and value to the side.
TemplateRecord Part(int16_t kind, const std::string& name, int x, int y, int orientation) {
  TemplateRecord r;
  r.kind = kind;
  std::snprintf(r.text, sizeof r.text, "%s", name.c_str());
  r.x = x, r.y = y;
  r.orientation = int16_t(orientation);
  // Name and value beside the part (eighths of a grid unit): above a
  // horizontal part, to the right of a vertical one.
  if (kind == kOpamp) {
    r.nameX = 40, r.nameY = -30, r.valueX = 40, r.valueY = -16;
  } else if (orientation & 1) {
    r.nameX = 16, r.nameY = 10, r.valueX = 16, r.valueY = 25;
  } else {
    r.nameX = 12, r.nameY = -34, r.valueX = 12, r.valueY = -19;
  }
  return r;
}

// Returns false so that a caller can report and give up in one statement.
bool Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  return false;
}

// Reads line by line and stops at the first fault. A header opens a template, and each later line
// adds to the last one opened. byName holds indices, not pointers, because out may reallocate as
// it grows.
bool Parse(const char* path, std::vector<Template>& out) {
  std::ifstream in(path);
  if (!in) return Fail(path, "cannot be read");
  std::map<std::string, size_t> byName;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = std::string(path) + ":" + std::to_string(number);
    // Cut before the words are split, so a line holding just a comment is skipped as blank, yet
    // still counted for messages.
    if (size_t semi = line.find(';'); semi != std::string::npos) line.erase(semi);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word.front() == '[') {
      // Fewer than 3 characters would leave an empty name, and main reads the name's first
      // character. A name with a blank inside fails too, as its first word lacks the closing
      // bracket.
      if (word.back() != ']' || word.size() < 3) return Fail(where, "bad template header");
      Template t;
      t.name = word.substr(1, word.size() - 2);
      t.line = number;
      if (t.name.size() > 7) return Fail(where, "a template name holds at most 7 characters");
      if (byName.count(t.name)) return Fail(where, "template " + t.name + " twice");
      byName[t.name] = out.size();
      out.push_back(t);
      continue;
    }
    if (out.empty()) return Fail(where, "a line before the first template");
    Template& t = out.back();
    std::vector<std::string> args;
    for (std::string a; words >> a;) args.push_back(a);
    std::vector<int> n;
    // Refills n from the arguments starting at the given index; false means one of them could not
    // be read as a number. Callers check the count themselves.
    auto numbers = [&](size_t from) {
      n.clear();
      for (size_t i = from; i < args.size(); ++i) {
        try {
          n.push_back(std::stoi(args[i]));
        } catch (...) {
          return false;
        }
      }
      return true;
    };
    if (word == "copy") {
      if (args.size() != 1 || !byName.count(args[0])) return Fail(where, "copy of an unknown template");
      const Template& from = out[byName[args[0]]];
      // The records are copied as they stand, with their positions unchanged; lines that follow
      // add to the copy or move its In and Out.
      t.records.insert(t.records.end(), from.records.begin(), from.records.end());
    } else if (word == "in" || word == "out" || word == "label") {
      const bool label = word == "label";
      const std::string text = label ? (args.empty() ? "" : args[0]) : (word == "in" ? "In" : "Out");
      if (!numbers(label ? 1 : 0) || n.size() != 2 || text.empty() || text.size() > 5)
        return Fail(where, "label: text and two numbers");
      // In and Out replace an earlier label of that name, so a template made by copy can move its
      // ends. Plain labels accumulate, since one net name may be needed at several points.
      std::erase_if(t.records, [&](const TemplateRecord& r) { return r.kind == kv::kRecordLabel && r.text == text && !label; });
      t.records.push_back(Label(text, n[0], n[1]));
    } else if (word == "wire") {
      if (!numbers(0) || n.size() < 4 || n.size() % 2) return Fail(where, "wire: pairs of numbers");
      // Each neighbouring pair of points becomes a wire record: "wire 0 0 6 0 6 4" gives
      // (0,0)-(6,0) and (6,0)-(6,4).
      for (size_t i = 0; i + 3 < n.size(); i += 2) {
        if (n[i] != n[i + 2] && n[i + 1] != n[i + 3]) return Fail(where, "wires run across or down");
        TemplateRecord r;
        r.kind = kv::kRecordWire;
        r.x = n[i], r.y = n[i + 1], r.endX = n[i + 2], r.endY = n[i + 3];
        t.records.push_back(r);
      }
    } else if (word == "r" || word == "c" || word == "l") {
      static const std::map<std::string, int> kDirections = {{"r", 0}, {"d", 1}, {"l", 2}, {"u", 3}};
      if (args.size() != 4 || !kDirections.count(args[3]) || args[0].size() > 5) return Fail(where, "part: name x y dir");
      const int direction = kDirections.at(args[3]);
      // The direction is no number, so it is dropped before numbers reads x and y.
      args.pop_back();
      if (!numbers(1) || n.size() != 2) return Fail(where, "part: name x y dir");
      const int16_t kind = word == "r" ? kResistor : word == "c" ? kCapacitor : kInductor;
      t.records.push_back(Part(kind, args[0], n[0], n[1], direction));
    } else if (word == "g") {
      if (!numbers(0) || n.size() != 2) return Fail(where, "ground: x y");
      t.records.push_back(Part(kGround, "", n[0], n[1], 0));
    } else if (word == "op") {
      // Facing right (plus below), m mirrored; l facing left, lm both.
      static const std::map<std::string, int> kTurns = {{"m", 4}, {"l", 2}, {"lm", 6}};
      int turn = 0;
      if (args.size() == 3) {
        if (!kTurns.count(args[2])) return Fail(where, "opamp: x y [m|l|lm]");
        turn = kTurns.at(args[2]);
        args.pop_back();
      }
      if (!numbers(0) || n.size() != 2) return Fail(where, "opamp: x y [m|l|lm]");
      const TemplateRecord op = Part(kOpamp, "X", n[0], n[1], turn);
      t.records.push_back(op);
      // Taking the pins after turning keeps the supplies right when mirrored: "op 10 10" puts VP
      // at (13,6) and VM at (13,14), and with m the two change places.
      const std::vector<Point> pins = Pins(op);
      t.records.push_back(Label("VP", pins[4].x, pins[4].y));
      t.records.push_back(Label("VM", pins[2].x, pins[2].y));
    } else {
      return Fail(where, "unknown line '" + word + "'");
    }
  }
  return true;
}

// Every point that connects: pins, wire ends and labels.
bool Check(const Template& t) {
  const std::string where = "template " + t.name;
  std::set<Point> points;
  // Start values that the first wire or pin replaces. Labels do not widen these bounds, so In and
  // Out must sit on the extent of the wiring itself.
  int left = 1 << 30, right = -(1 << 30);
  const TemplateRecord* in = nullptr;
  const TemplateRecord* out = nullptr;
  for (const TemplateRecord& r : t.records) {
    if (r.kind == kv::kRecordLabel) {
      points.insert({r.x, r.y});
      if (std::string(r.text) == "In") in = &r;
      if (std::string(r.text) == "Out") out = &r;
    } else if (r.kind == kv::kRecordWire) {
      points.insert({r.x, r.y});
      points.insert({r.endX, r.endY});
      left = std::min({left, r.x, r.endX});
      right = std::max({right, r.x, r.endX});
    } else {
      for (const Point& p : Pins(r)) {
        points.insert(p);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
      }
    }
  }
  if (!in || !out) return Fail(where, "needs the labels In and Out");
  if (in->x != left) return Fail(where, "its input is not on its left edge");
  if (out->x != right) return Fail(where, "its output is not on its right edge");
  // Wires that cross join when a file is read: two wires may meet only at
  // an end of both.
  std::vector<const TemplateRecord*> wires;
  for (const TemplateRecord& w : t.records)
    if (w.kind == kv::kRecordWire) wires.push_back(&w);
  for (const TemplateRecord* a : wires) {
    for (const TemplateRecord* b : wires) {
      // Taking a as the horizontal wire and b as the vertical one tests each such pair once. The
      // strict comparisons let wires meet at ends: (0,4)-(10,4) and (6,0)-(6,8) cross at 6,4, but
      // a vertical wire starting at (6,4) is left to the next loop.
      const bool aFlat = a->y == a->endY, bFlat = b->y == b->endY;
      if (a == b || !aFlat || bFlat) continue;
      const int y = a->y, x = b->x;
      if (x > std::min(a->x, a->endX) && x < std::max(a->x, a->endX) && y > std::min(b->y, b->endY) &&
          y < std::max(b->y, b->endY))
        return Fail(where, "wires cross at " + std::to_string(x) + "," + std::to_string(y));
    }
  }
  for (const TemplateRecord& w : t.records) {
    if (w.kind != kv::kRecordWire) continue;
    for (const Point& p : points) {
      // Strict bounds keep a wire's own ends from counting. A pin at (6,0) on a wire (0,0)-(12,0)
      // is refused; written as "wire 0 0 6 0 12 0" the wire ends at the pin and passes.
      const bool inside = (w.x == w.endX && p.x == w.x && p.y > std::min(w.y, w.endY) && p.y < std::max(w.y, w.endY)) ||
                          (w.y == w.endY && p.y == w.y && p.x > std::min(w.x, w.endX) && p.x < std::max(w.x, w.endX));
      if (inside)
        return Fail(where, "the point " + std::to_string(p.x) + "," + std::to_string(p.y) + " lies inside a wire");
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv_filtergen <source> <FILTER.BIN>\n");
    return 2;
  }
  std::vector<Template> templates;
  if (!Parse(argv[1], templates)) return 1;
  kv::StageTemplateTable table;
  // Checking goes on after a bad template, so one run reports a fault for each of them, while
  // Parse stops at its first.
  bool valid = true;
  for (Template& t : templates) {
    if (t.name.front() == '_') continue;  // a base only copied by others
    if (!Check(t)) {
      valid = false;
      continue;
    }
    for (TemplateRecord& r : t.records) {
      // Done after Check, whose messages therefore quote the source's coordinates. A wire's far
      // end must move along with its start, or the wire would change shape.
      r.x += kTemplateLeft, r.y += kTemplateTop;
      if (r.kind == kv::kRecordWire) r.endX += kTemplateLeft, r.endY += kTemplateTop;
    }
    table.names.push_back(t.name);
    // Taken before the records are appended: templates of 10 and 7 records get firsts 0 and 10.
    table.firsts.push_back(int32_t(table.records.size()));
    table.counts.push_back(int32_t(t.records.size()));
    table.records.insert(table.records.end(), t.records.begin(), t.records.end());
  }
  // One bad template is enough to leave the output file unwritten.
  if (!valid) return 1;
  // Counts the templates to be written; bases starting with an underscore take no place.
  if (table.names.size() > size_t(kv::kMaxStageTemplates)) {
    std::fprintf(stderr, "%s: %zu templates, at most %d fit the file\n", argv[1], table.names.size(),
                 kv::kMaxStageTemplates);
    return 1;
  }
  if (int code = kv::WriteStageTemplateFile(argv[2], table)) {
    std::fprintf(stderr, "%s: cannot be written (%d)\n", argv[2], code);
    return 1;
  }
  return 0;
}
