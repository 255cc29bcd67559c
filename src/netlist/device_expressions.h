// Device expressions: a part value in braces that reads circuit quantities
// (node voltages, the time) is compiled by the expression language and
// evaluated by the device's load at every iteration; a braced value that
// reads none is a constant and is evaluated once, at build time.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kv {

class NetlistCircuit;
class DeviceExpression;
class TransferFunction;
class FunctionExpression;

// Compiles a braced value text (symbols already expanded) of the part. When
// it reads circuit quantities, *out receives the run-time expression and
// *value its value at zero node voltages; otherwise *value is the constant
// and *out stays empty. 0, or 15055 after the fault was reported on the part.
int CompileDeviceValue(NetlistCircuit& c, int partIndex, const std::string& text,
                       std::unique_ptr<DeviceExpression>* out, double* value);

// Compiles the transfer function H(S) of a Laplace source: it must read S
// ("Laplace sources require the variable S ...") and no other circuit
// quantity ("Can't mix S with other variables ..."). 0, or 15055 after the
// fault was reported on the part.
int CompileTransferFunction(NetlistCircuit& c, int partIndex, const std::string& text,
                            std::unique_ptr<TransferFunction>* out);

// Compiles the value of a function source; *equations receives the node
// numbers it reads (ascending), whose derivatives its loads stamp. 0, or 15055
// after the fault was reported on the part.
int CompileFunctionSource(NetlistCircuit& c, int partIndex, const std::string& text,
                          std::unique_ptr<FunctionExpression>* out, std::vector<int>* equations);

// Once the branch equations are numbered: compiles every function source
// again, so that I(part) reads its part's branch, and lists the solution
// entries each one reads, whose derivatives its loads stamp. 0, or 15055
// after a fault was reported on the part.
int PrepareFunctionSources(NetlistCircuit& c);

}  // namespace kv
