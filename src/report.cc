#include "report.h"

#include <climits>
#include <cstring>
#include <new>

#include <unistd.h>

#include "write_all.h"

const char program_name[] = "renumber-notes";

void (*before_exit)() = nullptr;

namespace {

void (*exit_flush)(void *) = nullptr;
void *exit_flush_context = nullptr;
bool memory_failure_throws = false;

// One message, gathered in place so that it goes out in one write; a
// message longer than the room goes out in as many as it needs.
class Message {
 public:
  void add(std::string_view text) {
    while (!text.empty()) {
      if (len_ == sizeof buf_) flush();
      size_t k = std::min(text.size(), sizeof buf_ - len_);
      memcpy(buf_ + len_, text.data(), k);
      len_ += k;
      text.remove_prefix(k);
    }
  }
  void add(char c) { add(std::string_view(&c, 1)); }

  // A file name, quoted when it holds a control character.
  void add_name(std::string_view name);

  void flush() {
    write_all(STDERR_FILENO, buf_, len_);
    len_ = 0;
  }

 private:
  char buf_[2 * PATH_MAX];
  size_t len_ = 0;
};

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Appends `name` to `out`, which has add(std::string_view): as it is, or,
// with a control byte in it, in runs of ordinary bytes in '...' (a ' as
// \') and each control byte as $'\n' or $'\xHH'.
template <class Sink>
void add_quoted(Sink &out, std::string_view name) {
  bool plain = true;
  for (char c : name) plain = plain && !is_control(static_cast<unsigned char>(c));
  if (plain) {
    out.add(name);
    return;
  }
  static const char hex[] = "0123456789abcdef";
  bool in_quotes = false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!is_control(u)) {
      if (c == '\'') {
        out.add(in_quotes ? "'\\'" : "\\'");
        in_quotes = false;
        continue;
      }
      if (!in_quotes) out.add("'");
      in_quotes = true;
      out.add(std::string_view(&c, 1));
      continue;
    }
    if (in_quotes) out.add("'");
    in_quotes = false;
    switch (c) {
      case '\n': out.add("$'\\n'"); break;
      case '\t': out.add("$'\\t'"); break;
      case '\r': out.add("$'\\r'"); break;
      default: {
        const char esc[] = {'$', '\'', '\\', 'x', hex[u >> 4], hex[u & 15], '\''};
        out.add(std::string_view(esc, sizeof esc));
      }
    }
  }
  if (in_quotes) out.add("'");
}

void Message::add_name(std::string_view name) { add_quoted(*this, name); }

// Messages are written from one thread, one at a time: one room will do,
// and needs no allocation.
Message &message() {
  static Message m;
  return m;
}

}  // namespace

void set_exit_flush(void (*flush)(void *context), void *context) {
  exit_flush = flush;
  exit_flush_context = context;
}

void say_raw(std::string_view text) { write_all(STDERR_FILENO, text); }

void say_lines(std::string &text, bool all) {
  constexpr size_t atomic = PIPE_BUF;
  if (!all && text.size() < atomic) return;
  std::string_view rest = text;
  while (!rest.empty() && (all || rest.size() >= atomic)) {
    // The longest run of whole lines that one write keeps together, or
    // one whole line when a line alone is longer.
    size_t end = rest.size() <= atomic ? rest.size() : rest.rfind('\n', atomic - 1) + 1;
    if (end == 0) end = std::min(rest.size(), rest.find('\n') + 1);
    write_all(STDERR_FILENO, rest.substr(0, end));
    rest.remove_prefix(end);
  }
  text.erase(0, text.size() - rest.size());
}

void say(std::string_view a, std::string_view b, std::string_view c) {
  Message &m = message();
  m.add(program_name);
  m.add(": ");
  m.add(a);
  m.add(b);
  m.add(c);
  m.add('\n');
  m.flush();
}

void say_about(std::string_view file, std::string_view a, std::string_view b) {
  Message &m = message();
  m.add(program_name);
  m.add(": ");
  m.add_name(file);
  m.add(": ");
  m.add(a);
  m.add(b);
  m.add('\n');
  m.flush();
}

std::string quoted_name(std::string_view name) {
  struct Text {
    std::string text;
    void add(std::string_view piece) { text.append(piece); }
  } out;
  add_quoted(out, name);
  return out.text;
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

void set_memory_failure_throws(bool throws) { memory_failure_throws = throws; }

void out_of_memory() {
  if (memory_failure_throws) throw std::bad_alloc();
  die(2, "out of memory");
}
