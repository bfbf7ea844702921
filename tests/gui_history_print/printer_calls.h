// The calls the project's printer plug-in recorded on a board, one line each (log/printer.log).
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "plugins/lpt_sim/lpt_sim.h"

namespace print_pipeline_test {

inline std::vector<std::string> printerCalls(const std::string& boardRoot) {
  std::ifstream in(boardRoot + "/log/" + lpt_sim::kLogName);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

}  // namespace print_pipeline_test
