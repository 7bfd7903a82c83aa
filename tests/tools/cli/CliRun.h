// Runs tarvo-cli as a child process and reads files back (shared by the cli suites).
#pragma once

#include <sstream>
#include <string>

#include "tests/support/TestFiles.h"

namespace tarvo::clitest {

using RunResult = tarvo::testing::CommandResult;
using tarvo::testing::readText;

inline RunResult runCli(const std::string& arguments) {
  return tarvo::testing::runCommand(std::string(TARVO_CLI_PATH) + " " + arguments);
}

// Data rows (lines starting with a digit) of a CSV log.
inline int csvDataRows(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int rows = 0;
  while (std::getline(in, line))
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') ++rows;
  return rows;
}

}  // namespace tarvo::clitest
