// Runs a short numpy script (our peer for signal processing) on arrays the
// test hands over and reads back the numbers it prints. The script sees the
// inputs as the arrays a0, a1, ... and prints its results one number a line
// (repr of floats, so nothing is rounded on the way). Where numpy is not
// installed, RunPython runs the script on Python's own modules.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvtest {

// The Python that has numpy: the system's, else the first on the path.
inline const char* NumpyPython() {
  static const std::string python = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      const std::string cmd = std::string(candidate) + " -c 'import numpy' > /dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return python.empty() ? nullptr : python.c_str();
}

inline bool NumpyAvailable() { return NumpyPython() != nullptr; }

// Whether Python itself is there (a bare system may lack it).
inline bool PythonAvailable() {
  static const int available = std::system("python3 -c 'import statistics' > /dev/null 2>&1") == 0 ? 1 : 0;
  return available == 1;
}

namespace detail {

// Writes the inputs as a0, a1, ... (each loaded by `load`, a format with
// the file name for %s), runs `header` + the loads + `script` with
// `python`, and returns what it printed (empty when it failed).
inline std::vector<double> RunPythonScript(const char* python, const std::string& header, const char* load,
                                           const std::string& script, const std::vector<std::vector<double>>& inputs) {
  std::vector<double> out;
  char dir[] = "/tmp/kv_numpy_XXXXXX";
  if (!mkdtemp(dir)) return out;
  const std::string base = dir;
  std::string program = header;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string file = base + "/a" + std::to_string(i) + ".txt";
    std::ofstream data(file);
    data.imbue(std::locale::classic());
    data.precision(17);
    for (double v : inputs[i]) data << v << "\n";
    std::string line = load;
    line.replace(line.find("%s"), 2, file);
    program += "a" + std::to_string(i) + " = " + line + "\n";
  }
  program += script + "\n";
  std::ofstream(base + "/script.py") << program;
  const std::string cmd = std::string("LC_ALL=C ") + python + " " + base + "/script.py > " + base + "/out.txt 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream in(base + "/out.txt");
  std::string line;
  while (status == 0 && std::getline(in, line)) {
    std::istringstream field(line);
    field.imbue(std::locale::classic());
    double v;
    if (field >> v) out.push_back(v);
  }
  std::system(("rm -rf " + base).c_str());
  return out;
}

}  // namespace detail

// Writes the inputs, runs `script` after "import numpy as np" and the
// arrays' loading, and returns what it printed (empty when it failed).
inline std::vector<double> RunNumpy(const std::string& script, const std::vector<std::vector<double>>& inputs) {
  if (!NumpyAvailable()) return {};
  return detail::RunPythonScript(NumpyPython(), "import numpy as np\n", "np.atleast_1d(np.loadtxt('%s'))", script,
                                 inputs);
}

// The same with Python alone (its statistics and math modules are there
// where numpy is not): the inputs are lists of floats.
inline std::vector<double> RunPython(const std::string& script, const std::vector<std::vector<double>>& inputs) {
  return detail::RunPythonScript("python3", "import math, statistics\n", "[float(v) for v in open('%s')]", script,
                                 inputs);
}

}  // namespace kvtest
