// The program's own source, its entry point renamed, so that property
// checks and the fuzzer can run whole documents without a process each.
#pragma once

#define main renumber_notes_main
#include "044.cc"
#undef main

#include <sys/mman.h>

#include <string>

// Puts back what one run leaves in the process-wide state, as it is when
// a process starts.
inline void reset_state() {
  counter = 1;
  posy = 0;
  ind = OldNumbers();
  notes = HeldNotes();
  out_len = 0;
  last_flushed = '\n';
  output_broken = false;
  input_ended = false;
}

inline bool write_all_to(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// The program's output for `input`.  Input and output are files in
// memory, made once and emptied for each run.
inline std::string renumber_bytes(const std::string &input) {
  static const int in = memfd_create("input", MFD_CLOEXEC);
  static const int output = memfd_create("output", MFD_CLOEXEC);
  if (in < 0 || output < 0 || ftruncate(in, 0) != 0 || ftruncate(output, 0) != 0) abort();
  lseek(in, 0, SEEK_SET);
  lseek(output, 0, SEEK_SET);
  if (!write_all_to(in, input)) abort();
  lseek(in, 0, SEEK_SET);
  reset_state();
  input_fd = in;
  output_fd = output;
  renumber();
  std::string result(static_cast<size_t>(lseek(output, 0, SEEK_END)), '\0');
  if (pread(output, result.data(), result.size(), 0) != static_cast<ssize_t>(result.size())) abort();
  return result;
}
