// Messages on standard error and the ways a run ends early.
//
// Every message goes out with one write(2), and warnings in whole lines
// of at most PIPE_BUF bytes a write, so that the lines of runs in
// parallel on one standard error never mix.
#pragma once

#include <string>
#include <string_view>

extern const char program_name[];

// "renumber-notes: " a b c, and a newline, on standard error.  Nothing
// here allocates, since running out of memory is one of the things
// reported.
void say(std::string_view a, std::string_view b = {}, std::string_view c = {});

// The same about a file: "renumber-notes: FILE: " a b.  A name is shown
// as it is when every character of it shows as itself, as in a UTF-8
// locale; otherwise, with a control, a C1 control or a byte that is not
// UTF-8 in it, it is quoted as coreutils quotes it, so that it reads as
// one name and sends nothing to the terminal: 'evil'$'\n''name.txt'.
void say_about(std::string_view file, std::string_view a, std::string_view b = {});

// `name` as say_about() shows it.
std::string quoted_name(std::string_view name);

// `text`, an operand or an option in a message, always quoted, as the
// shell would read it back: 'b.txt', "it's", '--x'$'\033''[2J'.
std::string shell_quoted(std::string_view text);

// Writes `text` as it stands to standard error.
void say_raw(std::string_view text);

// Writes the whole lines at the front of `text` to standard error, in
// writes of whole lines, and removes them from it; with `all`, everything.
// Without `all`, it writes only once a write's worth has gathered.
void say_lines(std::string &text, bool all);

// Ends the process with `status` after saying a b c.  The output already
// produced for the input read so far still goes out when it goes to
// standard output (see set_exit_flush()); a half-written temporary file is
// removed instead (see before_exit).
[[noreturn]] void die(int status, std::string_view a, std::string_view b = {}, std::string_view c = {});

// Ends the process with `status`, saying nothing and writing nothing
// more, but still running before_exit.
[[noreturn]] void quiet_exit(int status);

// Running out of memory: with set_memory_failure_throws(true), as for
// the files of --in-place and --check, which each fail on their own, it
// throws std::bad_alloc; otherwise it ends the run with status 2.
[[noreturn]] void out_of_memory();
void set_memory_failure_throws(bool throws);

// Memory failure throws while one is held, for work that can be done
// again in less memory.  Only one thread may make or drop one, while no
// other allocates.
class MemoryFailureThrows {
 public:
  MemoryFailureThrows();
  ~MemoryFailureThrows();
  MemoryFailureThrows(const MemoryFailureThrows &) = delete;
  MemoryFailureThrows &operator=(const MemoryFailureThrows &) = delete;

 private:
  bool was_;
};

// Registered by the output that goes to standard output, so that die()
// passes on what it holds before the message; nullptr to unregister.
void set_exit_flush(void (*flush)(void *context), void *context);

// Set by whoever holds something that must not outlive the process, such
// as a temporary file; die(), quiet_exit() and fatal signals call it.  It
// must be async-signal-safe.
extern void (*before_exit)();
