#include "report.h"

#include <unistd.h>

#include "write_all.h"

const char program_name[] = "renumber-notes";

void (*before_exit)() = nullptr;

namespace {

void (*exit_flush)(void *) = nullptr;
void *exit_flush_context = nullptr;

}  // namespace

void set_exit_flush(void (*flush)(void *context), void *context) {
  exit_flush = flush;
  exit_flush_context = context;
}

void say_raw(std::string_view text) { write_all(STDERR_FILENO, text); }

void say(std::string_view a, std::string_view b, std::string_view c) {
  for (std::string_view part :
       {std::string_view(program_name), std::string_view(": "), a, b, c, std::string_view("\n")})
    say_raw(part);
}

void quiet_exit(int status) {
  if (before_exit) before_exit();
  _exit(status);
}

void die(int status, std::string_view a, std::string_view b, std::string_view c) {
  if (exit_flush) exit_flush(exit_flush_context);
  if (before_exit) before_exit();
  say(a, b, c);
  _exit(status);
}

void out_of_memory() { die(2, "out of memory"); }
