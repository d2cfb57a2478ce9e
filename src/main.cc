// The program: the library's command line, with running out of memory
// reported as such.
#include <new>

#include "command_line.h"
#include "report.h"

int main(int argc, char *argv[]) {
  std::set_new_handler(out_of_memory);
  return run_command_line(argc, argv);
}
