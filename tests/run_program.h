// Runs the program as a child process with given standard input, and
// collects what it writes and how it ends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it, if any
  bool timed_out = false;
};

struct RunOptions {
  std::string input;                 // written to standard input, then closed
  bool keep_input_open = false;      // ...or left open after writing it
  std::string stdout_path;           // standard output to this file instead
  bool close_stdout_reader = false;  // standard output a pipe nobody reads
  bool ignore_sigpipe = false;       // start the program with SIGPIPE ignored
  long address_space_limit = 0;      // RLIMIT_AS in bytes, 0 for none
  std::string cwd;                   // working directory, "" for this one
  long file_size_limit = 0;          // RLIMIT_FSIZE in bytes, 0 for none
  bool ignore_sigxfsz = false;       // start the program with SIGXFSZ ignored
  std::vector<std::string> wrapper;  // run the program through this command
  // Called every few milliseconds while the program runs, until it
  // returns true: to signal it, or to act on its files meanwhile.
  std::function<bool(pid_t)> while_running;
  int timeout_seconds = 60;
};

// The program under test, with `args` after its name.
Outcome run_program(const std::vector<std::string> &args, const RunOptions &options = {});

// The same, with only standard input.
inline Outcome run_input(const std::string &input) {
  RunOptions options;
  options.input = input;
  return run_program({}, options);
}

// Warning lines "LINE:COLUMN: ..." as the program prints them about its
// standard input.
inline std::string from_standard_input(const std::string &lines) {
  std::string out;
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\n', at) + 1;
    out += "standard input:" + lines.substr(at, end - at);
    at = end;
  }
  return out;
}
