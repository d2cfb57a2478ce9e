// Runs whole documents inside the calling process, for the property checks
// and the fuzzer: input and output are files in memory, made once and
// emptied for each run.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "document.h"
#include "same_bytes.h"
#include "write_all.h"

struct InProcessRun {
  std::string out;
  DocumentResult result;
};

// `renumber` over `input`, with warnings when `warn`; they go to standard
// error.
inline InProcessRun run_in_process(Renumber renumber, const std::string &input, bool warn = false) {
  static const int in = memfd_create("input", MFD_CLOEXEC);
  static const int output = memfd_create("output", MFD_CLOEXEC);
  if (in < 0 || output < 0 || ftruncate(in, 0) != 0 || ftruncate(output, 0) != 0) abort();
  lseek(in, 0, SEEK_SET);
  lseek(output, 0, SEEK_SET);
  if (!write_all(in, input)) abort();
  lseek(in, 0, SEEK_SET);
  SameBytes comparison;
  DocumentJob job;
  job.in_fd = in;
  job.name = "input";
  job.to = Destination{output, false, &comparison};
  Warnings warnings;
  if (warn) job.warnings = &warnings;
  InProcessRun run;
  run.result = renumber(job);
  if (warn) warnings.print(job.name);
  run.out.resize(static_cast<size_t>(lseek(output, 0, SEEK_END)));
  if (pread(output, run.out.data(), run.out.size(), 0) != static_cast<ssize_t>(run.out.size())) abort();
  return run;
}

// The plain-text output for `input`.
inline std::string renumber_bytes(const std::string &input) { return run_in_process(renumber_text, input).out; }
