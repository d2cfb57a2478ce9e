#include "command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document.h"
#include "in_place.h"
#include "report.h"
#include "same_bytes.h"
#include "write_all.h"

#ifndef RENUMBER_NOTES_VERSION
#define RENUMBER_NOTES_VERSION "unknown"
#endif

namespace {

const char usage_text[] =
    "Usage: renumber-notes [OPTION]... [FILE]\n"
    "  or:  renumber-notes --in-place [OPTION]... FILE...\n"
    "  or:  renumber-notes --check [OPTION]... [FILE]...\n"
    "Renumber the [n] citations of a document in order of first appearance and\n"
    "list its notes under their new numbers after the document.\n"
    "\n"
    "With no FILE, read standard input.  Every FILE is a file name, '-' too.\n"
    "\n"
    "  -i, --in-place   rewrite each FILE with its renumbered text; a file whose\n"
    "                   text would not change is left alone\n"
    "  -c, --check      write nothing; list each FILE whose text would change, and\n"
    "                   print the warnings; exit 1 if any would change or warns\n"
    "  -W, --warn       print warnings about citations and notes on standard error\n"
    "  -m, --markdown   read Markdown: renumber the footnotes [^n] and sort their\n"
    "                   definitions, leaving alone what renderers may read apart\n"
    "  -h, --help       display this help and exit\n"
    "  -V, --version    output version information and exit\n"
    "\n"
    "Exit status: 0 if all went well; 1 if a file could not be read or written\n"
    "(with --check: if a file would change or has warnings); 2 for a usage\n"
    "error, out of memory (with --check: also a file that could not be read).\n";

// --help and --version: a failed write to standard output is an error
// like any other.
int print_and_exit(std::string_view text) {
  if (write_all(STDOUT_FILENO, text)) return 0;
  if (errno != EPIPE) say("write error: ", strerror(errno));
  return 1;
}

int usage_error(const std::string &what) {
  say(what);
  say_raw("Try 'renumber-notes --help' for more information.\n");
  return 2;
}

// getopt's own messages would name the program by argv[0], a path.
int bad_option(const char *arg, int optopt_char) {
  std::string_view text(arg ? arg : "");
  if (optopt_char == 0) return usage_error("unrecognized option '" + std::string(text) + "'");
  if (text.substr(0, 2) == "--" && text.find('=') != std::string_view::npos)
    return usage_error("option '" + std::string(text.substr(0, text.find('='))) + "' doesn't allow an argument");
  return usage_error(std::string("invalid option -- '") + static_cast<char>(optopt_char) + "'");
}

struct Options {
  bool in_place = false;
  bool check = false;
  bool warn = false;
  bool markdown = false;
  std::vector<const char *> files;
};

Renumber renumber_function(const Options &options) { return options.markdown ? renumber_markdown : renumber_text; }

// The same file open for reading and as standard output, with text still
// to read: writing would eat or grow the very text being read, as in
// `renumber-notes f >> f`.  An empty output file, as after `> f`, is
// harmless.  The test is the one cat makes.
bool input_is_output(int fd) {
  struct stat in, out;
  if (fstat(fd, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0) return false;
  if (!S_ISREG(in.st_mode) || !S_ISREG(out.st_mode)) return false;
  if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return false;
  off_t at = lseek(fd, 0, SEEK_CUR);
  return at >= 0 && at < in.st_size;
}

// The filter: one document to standard output.
int filter(const Options &options) {
  const char *name = "standard input";
  int fd = STDIN_FILENO;
  if (!options.files.empty()) {
    name = options.files[0];
    fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      say(name, ": ", strerror(errno));
      return 1;
    }
  }
  if (input_is_output(fd)) {
    say(name, ": input file is output file");
    return 1;
  }
  DocumentJob job;
  job.in_fd = fd;
  job.name = name;
  job.warn = options.warn;
  DocumentResult result = renumber_function(options)(job);
  if (result.read_error) {
    say(name, ": ", strerror(result.read_error));
    return 1;
  }
  return 0;
}

// --check: nothing written but the names of the files that would change.
int check(const Options &options) {
  std::vector<const char *> files = options.files;
  bool from_stdin = files.empty();
  if (from_stdin) files.push_back("standard input");
  int status = 0;
  for (const char *name : files) {
    int fd = STDIN_FILENO;
    if (!from_stdin) {
      fd = open(name, O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        say(name, ": ", strerror(errno));
        status = 2;
        continue;
      }
    }
    SameBytes comparison;
    DocumentJob job;
    job.in_fd = fd;
    job.name = name;
    job.to = Destination{-1, false, &comparison};
    job.warn = true;
    DocumentResult result = renumber_function(options)(job);
    if (!from_stdin) close(fd);
    if (result.read_error) {
      say(name, ": ", strerror(result.read_error));
      status = 2;
      continue;
    }
    if (result.changed && !write_all(STDOUT_FILENO, std::string(name) + "\n")) {
      if (errno == EPIPE) return 2;
      die(2, "write error: ", strerror(errno));
    }
    if (result.changed || result.warnings > 0) status = std::max(status, 1);
  }
  return status;
}

int in_place(const Options &options) {
  prepare_in_place();
  int status = 0;
  for (const char *name : options.files)
    status = std::max(status, rewrite_in_place(name, renumber_function(options), options.warn));
  return status;
}

}  // namespace

int run_command_line(int argc, char *argv[]) {
  // clang-format off
  static const option long_options[] = {
      {"in-place", no_argument, nullptr, 'i'}, {"check", no_argument, nullptr, 'c'},
      {"warn", no_argument, nullptr, 'W'},     {"markdown", no_argument, nullptr, 'm'},
      {"help", no_argument, nullptr, 'h'},     {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  // clang-format on
  Options options;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, "icWmhV", long_options, nullptr)) != -1) {
    switch (c) {
      case 'i': options.in_place = true; break;
      case 'c': options.check = true; break;
      case 'W': options.warn = true; break;
      case 'm': options.markdown = true; break;
      case 'h': return print_and_exit(usage_text);
      case 'V': return print_and_exit("renumber-notes " RENUMBER_NOTES_VERSION "\n");
      default: return bad_option(argv[optind - 1], optopt);
    }
  }
  for (int i = optind; i < argc; ++i) options.files.push_back(argv[i]);

  if (options.in_place && options.check) return usage_error("--in-place and --check cannot be used together");
  if (options.in_place) {
    if (options.files.empty()) return usage_error("--in-place needs at least one FILE");
    return in_place(options);
  }
  if (options.check) return check(options);
  if (options.files.size() > 1) return usage_error(std::string("extra operand '") + options.files[1] + "'");
  return filter(options);
}
