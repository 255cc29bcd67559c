// What the expression language reads from the subsystems above it: node
// voltages and digital states, devices and their quantities, model
// parameters, run variables and analysis globals, the symbol table of the
// current circuit and the curves of the analysis plot view. Each owner fills
// its part by deriving from ExpressionContext and installing the object with
// SetExpressionContext; every method has a neutral default, so the language
// works on its own (the Calculator without a circuit, number fields).
#pragma once

#include <cstdint>
#include <string>

#include "expr/predefined_names.h"

namespace kv {

struct CompiledExpression;

// How a device quantity (V(R1), I(A,B), VBE(Q1), PD(M1), B(L1) ...) reads its
// value, as the owner of the device records resolves it.
struct PartQuantity {
  enum Kind {
    kAddress,         // a double of the device record or the solution (code 4)
    kNodeDifference,  // V(nodeA) - V(nodeB); nodeB < 0 means nodeA alone
    kResistorCurrent, // (V(nodeA) - V(nodeB)) / *address
    kComplexAddress,  // a complex value (two doubles) of the device (code 6)
    kDeviceRef,       // a device with a magnetic core (code 9)
  };
  Kind kind = kAddress;
  double* address = nullptr;
  int nodeA = -1;
  int nodeB = -1;
  const void* device = nullptr;
  bool negative = false;  // the current flows against the order of the nodes
};

class ExpressionContext {
 public:
  ExpressionContext();
  virtual ~ExpressionContext() = default;

  // Current analysis: 0 transient, 1 AC, 2 DC, 3 Dynamic DC, 4 TF,
  // 5 sensitivity; -1 outside analysis mode.
  virtual int AnalysisIndex() { return -1; }
  // The double a run variable lives in. The default storage is `runValues`,
  // which a run driver may simply write.
  virtual double* RunVariableAddress(RunVar v) { return &runValues[int(v)]; }

  // Node side of the built circuit.
  virtual bool HasNodeVoltages() { return false; }
  virtual bool HasDigitalStates() { return false; }
  // Node number of a name, -1 when there is no such node.
  virtual int FindNodeNumber(const char* /*name*/, int /*line*/, bool /*digital*/) { return -1; }
  virtual int NodeCount(bool /*digital*/) { return 0; }
  virtual double* NodeVoltageAddress(int /*node*/) { return nullptr; }
  virtual const uint16_t* DigitalStateAddress(int /*node*/) { return nullptr; }
  // True while the engine holds a real solution (operating point, transient,
  // DC); false while the AC solution is complex.
  virtual bool RealSolution() { return true; }
  // True while the operating point is being solved (RND then reads 1.0).
  virtual bool OperatingPointPhase() { return false; }
  virtual void ComplexNodeValue(int /*node*/, double* re, double* im) { *re = *im = 0; }

  // Device quantities. `row` is the quantity's name row (its op code, pin
  // letters and component classes); `mark` is the compiler's device mark to
  // OR into the device's request flags. Results: 0, 10412 no such part,
  // 10416 a part of another class.
  virtual int ResolvePartQuantity(const PredefinedName& /*row*/, const char* /*part*/, int /*mark*/,
                                  PartQuantity& /*out*/) {
    return 10412;
  }
  // The one device between two nodes: 0, 10413 none, 10414 more than one.
  virtual int ResolveDeviceBetweenNodes(const PredefinedName& /*row*/, int /*a*/, int /*b*/, int /*mark*/,
                                        PartQuantity& /*out*/) {
    return 10413;
  }
  // PART.PARAM of a part's model; `reciprocal` is set for a parameter stored
  // as its reciprocal. Null when the part, its model or the parameter is missing.
  virtual double* ModelParameter(const char* /*part*/, const char* /*param*/, bool* /*reciprocal*/) {
    return nullptr;
  }
  // Core flux density (B) or field (H) of a device with a magnetic core.
  virtual double CoreValue(const void* /*device*/, bool /*field*/) { return 0; }

  // PGT, PDT and PST ask the engine to total the powers of every device.
  virtual void MarkPowerTotals(int /*mark*/) {}
  // Compile errors of the Analysis Limits dialog's fields are shown over the
  // dialog: opens or raises it and returns it as the message owner (null: no dialog).
  virtual void* OpenAnalysisLimits() { return nullptr; }

  // The current circuit's .DEFINE/.PARAM/.FUNC expansion of a text.
  virtual bool ExpandSymbols(const char* text, std::string& out) {
    out = text;
    return true;
  }

  // Analysis plot view: turns runs of tokens equal to a plotted curve into
  // one token of `code`; 0 or 13781.
  virtual int LinkPlottedCurves(CompiledExpression& /*expr*/, int /*code*/) { return 0; }
  // PHASE_MARGIN needs a plotted Y expression against F ending in PH or DB
  // whose partner curve exists: 0, 10438, or 15055 when the partner search
  // has reported its own message.
  virtual int CheckPhaseMarginCurve(int /*curveRef*/) { return 10438; }
  // Stored sample of curve reference (2 x curve + axis).
  virtual double CurveSample(int /*curveRef*/, int /*sample*/) { return 0; }
  // A performance function (op 520-541) over a curve; 0 or a message id.
  virtual int EvaluatePerformance(int /*opCode*/, int /*curveRef*/, CompiledExpression* /*condition*/,
                                  const double* /*args*/, int /*n*/, void* /*performanceContext*/,
                                  double* value) {
    *value = 0;
    return 0;
  }
  // Data point index of the present run (-1 before the first point).
  virtual int DataPointIndex() { return -1; }
  // The transient run started without an operating point: a whole-waveform
  // recording then numbers its points from 1.
  virtual bool SkipsOperatingPoint() { return false; }
  // True while the transient time-step loop holds its present point (its
  // state word 1 and no point accepted yet): a whole-waveform recording
  // then does not advance to the next point.
  virtual bool PointHold() { return false; }
  // Frequencies of the previous AC point and the one before it.
  virtual void PreviousFrequencies(double* previous, double* beforeThat) { *previous = *beforeThat = 0; }

  // Engine and device-model values.
  virtual double LaplaceSigma() { return 0; }
  // The function sources' fixed random integer during their evaluation.
  virtual bool FixedRandom(int* /*value*/) { return false; }
  virtual double Noise(bool /*input*/) { return 1e-25; }
  // Registers a transient time point (STP and IMPULSE corners); 0 or a message id.
  virtual int InsertTimePoint(double /*instant*/) { return 0; }

  double runValues[int(RunVar::Count)];
};

// The installed context (a neutral default one when none is installed).
ExpressionContext& GetExpressionContext();
// Installs a context (null restores the default); returns the previous one.
ExpressionContext* SetExpressionContext(ExpressionContext* context);

}  // namespace kv
