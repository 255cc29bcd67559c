// The package library: how a component sits on a printed circuit board. Each
// package names its footprint and, per pad, the component pin the pad carries
// (and in a complex package of several gates, the gate it belongs to). The
// schematic shows the pad names beside the pins of parts whose package pins
// are shown. Read from the key file "Standard.pkg" ("PKG", version 1.00).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kv {

struct ComponentDef;
struct SchematicItem;

constexpr int kPadNotConnected = -1;  // written "NC#"

struct PackagePad {
  std::string padName;
  int pinIndex = 0;  // component pin; -1 not connected
  char gate = 0;     // 'A'-'Z' a gate of a complex package, '*' every gate, 0 none
};

enum PcbFormat : int { kPcbAccel = 0, kPcbOrCad = 1, kPcbProtel = 2, kPcbPads = 3 };

struct Package {
  std::string name;
  std::string footprint[4];  // by PcbFormat; empty: the tool gets the name
  bool complex = false;
  std::vector<std::string> optionalPins;
  const ComponentDef* component = nullptr;
  std::string componentText;  // the name read when no library holds it
  std::vector<PackagePad> pads;

  // Resizes the pad list; kept pads keep pin, gate and name, new pads are
  // zeroed. 0, or 15002 with no pads left when the count is beyond any
  // footprint (kMaxPadCount) or the memory runs out.
  static constexpr int kMaxPadCount = 100000;
  int SetPadCount(int n);
  const std::string& ComponentName() const;
  // The first pad of this part's gate (GATE attribute; '*' pads belong to
  // every gate) carrying the pin, -1 when none; notConnectedSeen tells
  // whether an unconnected pad was passed on the way.
  int FindGatePad(const SchematicItem& part, int pin, bool* notConnectedSeen = nullptr) const;
  // The name of that pad, null when no pad carries the pin.
  const std::string* PadNameOfPin(const SchematicItem& part, int pin, bool* notConnectedSeen = nullptr) const;
};

// The loaded packages, in file order.
std::vector<std::unique_ptr<Package>>& PackageList();
void ClearPackageList();
// Appends the packages of a package file (the shipped library when the path
// is empty). 0, or 15055 after reporting an unreadable file.
int ReadPackageLibrary(const std::string& path = {});
std::string DefaultPackageLibraryPath();
// Writes the loaded packages in list order (to the shipped library when the
// path is empty); 0, or the file error, the file on disk then left as it was.
int WritePackageLibrary(const std::string& path = {});

// The package of a part: by its PACKAGE, MODEL or NAME attribute or its
// definition's name; null when none matches.
const Package* FindPackage(const SchematicItem& part);
// The pad name shown beside pin `pin` of a part, null when there is none.
const std::string* PackagePinText(const SchematicItem& part, int pin);

}  // namespace kv
