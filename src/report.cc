#include "report.h"

#include <unistd.h>

#include "document_io.h"

const char program_name[] = "renumber-notes";

void (*before_exit)() = nullptr;

void say_raw(std::string_view text) {
  while (!text.empty()) {
    ssize_t w = write(STDERR_FILENO, text.data(), text.size());
    if (w <= 0) return;
    text.remove_prefix(static_cast<size_t>(w));
  }
}

void say(std::string_view a, std::string_view b, std::string_view c) {
  for (std::string_view part : {std::string_view(program_name), std::string_view(": "), a, b, c,
                                std::string_view("\n")})
    say_raw(part);
}

void die(int status, std::string_view a, std::string_view b, std::string_view c) {
  flush_pending();
  if (before_exit) before_exit();
  say(a, b, c);
  _exit(status);
}

void out_of_memory() { die(2, "out of memory"); }
