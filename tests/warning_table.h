// A table of documents with their exact warning lines: the harness that
// the plain-text and the Markdown tables share.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run_program.h"

struct WarningCase {
  const char *name;
  std::string input;
  std::string warnings;  // on standard error, "standard input:" left out
};

inline void PrintTo(const WarningCase &c, std::ostream *os) { *os << c.name; }

// Runs the case on standard input with `mode` and --warn: the warnings
// must be exact, and the output and status those of a run without them.
inline void expect_exact_warnings(const WarningCase &c, std::vector<std::string> mode) {
  RunOptions options;
  options.input = c.input;
  Outcome plain = run_program(mode, options);
  mode.push_back("--warn");
  Outcome warned = run_program(mode, options);
  EXPECT_EQ(warned.err, from_standard_input(c.warnings));
  EXPECT_EQ(warned.out, plain.out);
  EXPECT_EQ(warned.status, 0);
}

// Names each test of a table after its case.
inline std::string case_name(const testing::TestParamInfo<WarningCase> &test) { return test.param.name; }
