// The working state of one circuit build (module-wide, reset by every build)
// and the reports of build errors with the place they point at.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv {

class NetlistCircuit;
struct SpicePart;
struct ModelRecord;

// Where the last build error lies: kind 1 a schematic part, 2 a statement of
// a text document, 3 only a part name; 0 none.
struct ErrorLocation {
  int kind = 0;
  int partIndex = -1;     // index into the circuit's parts, -1 none
  std::string partName;   // the scoped part name
  int line = -1;          // 0-based line of the statement in its file
  std::string file;
  int scope = 0;
};

// One subcircuit definition found in a text: its header and body statements
// (those at its own nesting level; nested definitions are indexed apart).
struct SubcircuitDefinition {
  std::string name;
  std::string parent;        // enclosing definition, "" at the top of a file
  std::string file;
  std::string header;        // the .SUBCKT statement, upper case
  int line = 0;              // 0-based line of the header
  // Offsets of its text in the file: the header's first character and the
  // character after the line of its .ENDS.
  long start = 0, end = 0;
  bool closed = false;       // its .ENDS was found
  bool fromLibrary = false;  // found through the library indexes
  std::vector<std::string> nested;
  struct Statement { std::string text; int line; long position; std::string file; };
  std::vector<Statement> body;
};

struct BuildState {
  int currentPart = -1;          // the part being expanded
  bool groundSeen = false;
  double gminResistance = 1e12;  // resistors that give nodes a DC path
  double maxTimeStep = 0.0;      // MAXTIMESTEP of .OPTIONS, 0 when not set
  int numericDigits = -1;        // NUMDGT of .OPTIONS, -1 when not set
  ErrorLocation errorLocation;

  bool dynamicDc = false;
  // The digital path window's build: no run follows, so the checks only a
  // run needs (voltage loops, DC paths) are left out.
  bool pathAnalysis = false;
  // A preparation for a listing (no run follows): no question is asked.
  bool preparing = false;
  // The designer answered Yes to renaming the parts of a schematic whose
  // part name holds an illegal character: they are renamed and the build
  // runs once more.
  bool renameRequested = false;

  // The element counts recorded at the start of a preparation, so that what
  // the build appends can be cut back when the run arrays are released.
  bool recorded = false;
  size_t partMark = 0, nodeNameMark = 0, statementMark = 0, modelMark = 0;
  size_t definitionMark = 0;   // definitions made for the text before the build

  // Subcircuit definitions by "parent/name" key, and the files indexed.
  std::map<std::string, SubcircuitDefinition> definitions;
  std::vector<std::string> indexedFiles;
  std::string circuitText;  // the circuit's own text during a build

  // Node numbering: node number per node-name entry, per number its name.
  std::vector<int> nodeNumber;
  std::vector<std::string> nodeNames;  // [0] ground
  int analogNodeCount = 0;
  std::unordered_map<std::string, int> internalNodes;  // upper-case name -> number
  // Parts' device records, by part index (null for parts without one).
  std::vector<void*> partDevice;
  // Engine model records made from the model table, by table entry.
  std::map<int, ModelRecord*> engineModels;
  // Current-controlled sources waiting for their controlling source.
  // polyTerm > 0: the device is a polynomial source and this its input.
  struct CurrentControl { void* device; int partIndex; std::string source; int polyTerm = 0; };
  std::vector<CurrentControl> currentControls;
  // Branch equations are numbered (the solver vectors exist): I(part) in a
  // device expression reads its part's branch from here on.
  bool equationsNumbered = false;
};

BuildState& GetBuildState();
void ResetBuildState();

// Message texts of the build, printf style; "" for an unknown id.
const char* BuildMessageFormat(int id);
std::string FormatBuildMessage(int id, ...);

// Reports a build error on a part (records it as the error location unless a
// location is already recorded) and returns 15055. A warning (isWarning)
// returns 0 and records nothing.
int ReportPartError(NetlistCircuit& c, int partIndex, int id, const std::string& text,
                    bool isWarning = false);
// The area of a diode's or transistor's value text: 0 when it is positive,
// else 10840 is reported on the part (an area of 0 or below scales every
// current and capacitance of the device to nothing or backwards).
int CheckPartArea(NetlistCircuit& c, int partIndex, double area);
// Reports an error on the circuit itself (line 1 of its text).
int ReportCircuitError(NetlistCircuit& c, int id, const std::string& text, bool isWarning = false);

// The scoped name of a part (its PART attribute qualified by its scope).
std::string ScopedPartName(const NetlistCircuit& c, const SpicePart& part);

}  // namespace kv
