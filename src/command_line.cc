#include "command_line.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document.h"
#include "document_diff.h"
#include "document_format.h"
#include "in_place.h"
#include "lsp/server.h"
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
    "  or:  renumber-notes --diff [OPTION]... [FILE]...\n"
    "  or:  renumber-notes --lsp\n"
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
    "                   definitions, leaving alone what renderers may read apart;\n"
    "                   the same as --format=markdown\n"
    "      --format=FORMAT  read each FILE as FORMAT: 'text', 'markdown', or 'auto'\n"
    "                   for Markdown when its name ends in .md, .markdown, .mdown,\n"
    "                   .mkd or .mkdn, in any case, and text otherwise; 'auto' is\n"
    "                   the default with --in-place, --check and --diff, 'text'\n"
    "                   without them\n"
    "  -d, --diff       write nothing but a unified diff of what would change in\n"
    "                   each FILE, as diff -u prints it; exit as --check does\n"
    "  -z, --null       with --check, end each name listed with a NUL, not a newline\n"
    "      --max-warnings=N  print at most N warnings of each kind for a file and\n"
    "                   then how many more there are (default 1000; 0: all)\n"
    "      --lsp        serve the Language Server Protocol on standard input and\n"
    "                   output, for an editor\n"
    "  -h, --help       display this help and exit\n"
    "  -V, --version    output version information and exit\n"
    "\n"
    "Exit status: 0 if all went well; 1 if a file could not be read or written\n"
    "(with --check or --diff: if a file would change or has warnings); 2 for a\n"
    "usage error, out of memory (with --check or --diff: also a file that could\n"
    "not be read).\n";

// --help and --version: a failed write to standard output is an error
// like any other.
int print_and_exit(std::string_view text) {
  if (write_all(STDOUT_FILENO, text)) return 0;
  if (errno != EPIPE) say("write error: ", strerror(errno));
  return 1;
}

int usage_error_tail() {
  say_raw("Try 'renumber-notes --help' for more information.\n");
  return 2;
}

int usage_error(const std::string &what) {
  say(what);
  return usage_error_tail();
}

// getopt's own messages would name the program by argv[0], a path.
int bad_option(const char *arg, int optopt_char) {
  std::string_view text(arg ? arg : "");
  if (optopt_char == 0) return usage_error("unrecognized option " + shell_quoted(text));
  if (text.substr(0, 2) == "--" && text.find('=') != std::string_view::npos)
    return usage_error("option " + shell_quoted(text.substr(0, text.find('='))) + " doesn't allow an argument");
  return usage_error("invalid option -- " + shell_quoted(std::string(1, static_cast<char>(optopt_char))));
}

// A count of things: decimal digits and nothing else.
bool parse_count(const char *text, size_t &count) {
  if (!*text) return false;
  size_t value = 0;
  for (const char *p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    size_t digit = static_cast<size_t>(*p - '0');
    if (value > (SIZE_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  count = value;
  return true;
}

struct Options {
  bool in_place = false;
  bool check = false;
  bool diff = false;
  bool warn = false;
  Format format = Format::by_name;
  bool format_given = false;  // by --format or -m
  bool null = false;
  bool lsp = false;
  size_t max_warnings = Warnings::default_cap;
  std::vector<const char *> files;
};

// The filter reads plain text unless told otherwise, as it always has,
// since scripts feed it files of any name; the modes that take files by
// name go by the name unless told otherwise.
Format filter_format(const Options &options) { return options.format_given ? options.format : Format::text; }

// For a file of --in-place, --check or --diff; standard input has no name
// to go by.
Renumber renumber_function(const Options &options, const char *name, bool from_stdin = false) {
  return renumber_for(options.format, from_stdin ? nullptr : name);
}

int bad_format(const char *word) {
  say("invalid argument ", shell_quoted(word), " for '--format'");
  say_raw("Valid arguments are:\n  - 'text'\n  - 'markdown'\n  - 'auto'\n");
  return usage_error_tail();
}

// A filter left to read a Markdown-named file as text says so once under
// --warn: the warnings that follow are those of plain text.
void hint_markdown(const Options &options, const char *name) {
  if (!options.warn || options.format_given || options.files.empty() || !name_says_markdown(name)) return;
  say_raw(std::string(name) + ": warning: read as plain text; its name says Markdown: add -m or --format=markdown\n");
}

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
      say_about(name, strerror(errno));
      return 1;
    }
  }
  if (input_is_output(fd)) {
    say_about(name, "input file is output file");
    return 1;
  }
  Warnings warnings(options.max_warnings);
  DocumentJob job;
  job.in_fd = fd;
  job.name = name;
  if (options.warn) job.warnings = &warnings;
  DocumentResult result = renumber_for(filter_format(options), options.files.empty() ? nullptr : name)(job);
  if (result.read_error) {
    say_about(name, strerror(result.read_error));
    return 1;
  }
  hint_markdown(options, name);
  if (options.warn) warnings.print(name);
  return 0;
}

// The name of a file that would change, as --check lists it: one a line,
// quoted when a control byte in it would break the line; or, with
// --null, as it is and ended by a NUL.
std::string listed(const char *name, bool null) {
  if (null) return std::string(name, strlen(name) + 1);
  return quoted_name(name) + "\n";
}

// One file of --check; the exit status for it.
int check_one(const Options &options, const char *name, bool from_stdin) {
  int fd = STDIN_FILENO;
  if (!from_stdin) {
    fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      say_about(name, strerror(errno));
      return 2;
    }
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd != STDIN_FILENO) close(fd);
    }
  } closer{fd};
  SameBytes comparison;
  Warnings warnings(options.max_warnings);
  DocumentJob job;
  job.in_fd = fd;
  job.name = name;
  job.to = Destination{-1, false, &comparison, nullptr};
  job.warnings = &warnings;
  DocumentResult result = renumber_function(options, name, from_stdin)(job);
  if (result.read_error) {
    say_about(name, strerror(result.read_error));
    return 2;
  }
  if (result.changed && !write_all(STDOUT_FILENO, listed(name, options.null))) {
    if (errno == EPIPE) quiet_exit(2);
    die(2, "write error: ", strerror(errno));
  }
  warnings.print(name);
  return result.changed || warnings.count() > 0 ? 1 : 0;
}

// One file of --diff: its diff on standard output; the exit status for
// it, as for --check.  Warnings count as they do there, whether or not
// --warn prints them, so that --warn changes only what is said.
int diff_one(const Options &options, const char *name, bool from_stdin) {
  int fd = STDIN_FILENO;
  if (!from_stdin && (fd = open(name, O_RDONLY | O_CLOEXEC)) < 0) {
    say_about(name, strerror(errno));
    return 2;
  }
  Warnings warnings(options.max_warnings);
  DocumentDiff diff =
      diff_document(fd, renumber_function(options, name, from_stdin), name, quoted_name(name), &warnings);
  if (fd != STDIN_FILENO) close(fd);
  if (diff.read_error) {
    say_about(name, strerror(diff.read_error));
    return 2;
  }
  if (!write_all(STDOUT_FILENO, diff.patch)) {
    if (errno == EPIPE) quiet_exit(2);
    die(2, "write error: ", strerror(errno));
  }
  if (options.warn) warnings.print(name);
  return !diff.patch.empty() || warnings.count() > 0 ? 1 : 0;
}

// Runs `one` on each file; running out of memory on one is reported for
// it, and the rest are still done.
template <class One>
int each_file(const std::vector<const char *> &files, One one) {
  set_memory_failure_throws(true);
  int status = 0;
  for (const char *name : files) {
    try {
      status = std::max(status, one(name));
    } catch (const std::bad_alloc &) {
      say_about(name, "out of memory");
      status = 2;
    }
  }
  return status;
}

// --check: nothing written but the names of the files that would change.
int check(const Options &options) {
  if (options.files.empty())
    return each_file({"standard input"}, [&](const char *name) { return check_one(options, name, true); });
  return each_file(options.files, [&](const char *name) { return check_one(options, name, false); });
}

// --diff: nothing written but the diffs, one file after another.
int diff(const Options &options) {
  if (options.files.empty())
    return each_file({"standard input"}, [&](const char *name) { return diff_one(options, name, true); });
  return each_file(options.files, [&](const char *name) { return diff_one(options, name, false); });
}

int in_place(const Options &options) {
  TempFile::prepare();
  InPlaceOptions rewrite;
  rewrite.warn = options.warn;
  rewrite.max_warnings = options.max_warnings;
  return each_file(options.files, [&](const char *name) {
    rewrite.renumber = renumber_function(options, name);
    return rewrite_in_place(name, rewrite);
  });
}

// Reads the options into `options`; -1 to go on, or the exit status of
// a usage error, --help or --version.
int parse_options(int argc, char *argv[], Options &options) {
  enum { max_warnings_option = 256, format_option, lsp_option };
  // clang-format off
  static const option long_options[] = {
      {"in-place", no_argument, nullptr, 'i'}, {"check", no_argument, nullptr, 'c'},
      {"warn", no_argument, nullptr, 'W'},     {"markdown", no_argument, nullptr, 'm'},
      {"null", no_argument, nullptr, 'z'},     {"diff", no_argument, nullptr, 'd'},
      {"max-warnings", required_argument, nullptr, max_warnings_option},
      {"format", required_argument, nullptr, format_option},
      {"lsp", no_argument, nullptr, lsp_option},
      {"help", no_argument, nullptr, 'h'},     {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  // clang-format on
  opterr = 0;
  int c;
  // The leading ':' tells a missing argument apart from an unknown option.
  while ((c = getopt_long(argc, argv, ":icdWmzhV", long_options, nullptr)) != -1) {
    switch (c) {
      case 'i': options.in_place = true; break;
      case 'c': options.check = true; break;
      case 'd': options.diff = true; break;
      case 'W': options.warn = true; break;
      case 'm':
        options.format = Format::markdown;
        options.format_given = true;
        break;
      case format_option:
        if (!parse_format(optarg, options.format)) return bad_format(optarg);
        options.format_given = true;
        break;
      case 'z': options.null = true; break;
      case max_warnings_option:
        if (!parse_count(optarg, options.max_warnings))
          return usage_error("invalid argument " + shell_quoted(optarg) + " for '--max-warnings'");
        break;
      case lsp_option: options.lsp = true; break;
      case 'h': return print_and_exit(usage_text);
      case 'V': return print_and_exit("renumber-notes " RENUMBER_NOTES_VERSION "\n");
      case ':': return usage_error("option " + shell_quoted(argv[optind - 1]) + " requires an argument");
      default: return bad_option(argv[optind - 1], optopt);
    }
  }
  for (int i = optind; i < argc; ++i) options.files.push_back(argv[i]);
  return -1;
}

}  // namespace

int run_command_line(int argc, char *argv[]) {
  Options options;
  if (int status = parse_options(argc, argv, options); status >= 0) return status;
  if (options.lsp) {
    if (options.in_place || options.check || options.diff)
      return usage_error("--lsp cannot be used with --in-place, --check or --diff");
    if (!options.files.empty()) return usage_error("--lsp takes no FILE; the editor sends the documents");
    return run_language_server(STDIN_FILENO, STDOUT_FILENO, options.format_given ? options.format : Format::by_name);
  }
  if (options.in_place && options.check) return usage_error("--in-place and --check cannot be used together");
  if (options.diff && (options.in_place || options.check))
    return usage_error(options.in_place ? "--diff and --in-place cannot be used together"
                                        : "--diff and --check cannot be used together");
  if (options.in_place) {
    if (options.files.empty()) return usage_error("--in-place needs at least one FILE");
    return in_place(options);
  }
  if (options.check) return check(options);
  if (options.diff) return diff(options);
  if (options.files.size() > 1) return usage_error("extra operand " + shell_quoted(options.files[1]));
  return filter(options);
}
