// Messages on standard error and the ways a run ends early.
#pragma once

#include <string_view>

extern const char program_name[];

// "renumber-notes: " a b c, and a newline, on standard error by write(2):
// nothing here allocates, since running out of memory is one of the
// things reported.
void say(std::string_view a, std::string_view b = {}, std::string_view c = {});

// Writes `text` as it stands to standard error.
void say_raw(std::string_view text);

// Ends the process with `status` after saying a b c.  The output already
// produced for the input read so far still goes out when it goes to
// standard output (see set_exit_flush()); a half-written temporary file is
// removed instead (see before_exit).
[[noreturn]] void die(int status, std::string_view a, std::string_view b = {}, std::string_view c = {});

// Ends the process with `status`, saying nothing and writing nothing
// more, but still running before_exit.
[[noreturn]] void quiet_exit(int status);

[[noreturn]] void out_of_memory();

// Registered by the output that goes to standard output, so that die()
// passes on what it holds before the message; nullptr to unregister.
void set_exit_flush(void (*flush)(void *context), void *context);

// Set by whoever holds something that must not outlive the process, such
// as a temporary file; die(), quiet_exit() and fatal signals call it.  It
// must be async-signal-safe.
extern void (*before_exit)();
