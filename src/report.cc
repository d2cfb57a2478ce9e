#include "report.h"

#include <climits>
#include <cstdint>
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

  // A file name, quoted when some byte of it would not show as itself.
  void add_name(std::string_view name);

  void flush() {
    write_all(STDERR_FILENO, buf_, len_);
    len_ = 0;
  }

 private:
  char buf_[2 * PATH_MAX];
  size_t len_ = 0;
};

// How many bytes of the character at the front of `s` show as
// themselves, as they would in a UTF-8 locale; 0 when its first byte is
// to be escaped: a C0 or C1 control, DEL, a line or paragraph separator,
// a noncharacter, or a byte that does not begin a valid UTF-8 sequence.
// The locale is not asked: a name is shown the same way wherever the
// program runs, and as most terminals read it.
size_t shown_length(std::string_view s) {
  auto byte = [s](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
  if (lead < 0xc2 || lead > 0xf4) return 0;
  size_t n = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
  if (s.size() < n) return 0;
  uint32_t code = lead & (0x7f >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3f);
  }
  static const uint32_t least[] = {0, 0, 0xa0, 0x800, 0x10000};  // no C1, no overlong form
  if (code < least[n] || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) return 0;
  bool noncharacter = (code & 0xfffe) == 0xfffe || (code >= 0xfdd0 && code <= 0xfdef);
  return code == 0x2028 || code == 0x2029 || noncharacter ? 0 : n;
}

bool all_shown(std::string_view name) {
  for (size_t at = 0, n; at < name.size(); at += n)
    if ((n = shown_length(name.substr(at))) == 0) return false;
  return true;
}

// A name with a ' in it reads better in "...", as coreutils puts "it's",
// when nothing in it means anything to the shell there, nor as the first
// character of a word.
bool reads_in_double_quotes(std::string_view name) {
  if (name.find('\'') == std::string_view::npos) return false;
  for (size_t at = 0, n; at < name.size(); at += n) {
    if ((n = shown_length(name.substr(at))) == 0) return false;
    char c = name[at];
    bool word = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    bool first = at == 0 && (c == '#' || c == '~');
    if (n == 1 && !word && !first && std::string_view(" %+,-./:@]_'").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// One byte inside $'...', as \n or as three octal digits.
template <class Sink>
void add_escape(Sink &out, unsigned char c) {
  static const char letters[] = "abtnvfr";  // \a is 7, \r is 13
  char text[4] = {'\\'};
  if (c >= '\a' && c <= '\r') {
    text[1] = letters[c - '\a'];
    out.add(std::string_view(text, 2));
    return;
  }
  text[1] = static_cast<char>('0' + (c >> 6));
  text[2] = static_cast<char>('0' + ((c >> 3) & 7));
  text[3] = static_cast<char>('0' + (c & 7));
  out.add(std::string_view(text, 4));
}

// Appends `text` to `out`, which has add(std::string_view), quoted as
// coreutils' shell-escape-always style quotes it, for the shell to read
// back: in '...', a ' as '\'', and each byte that does not show as itself
// escaped in $'...' with the bytes next to it: 'a'$'\n\033''b'.
template <class Sink>
void add_shell_quoted(Sink &out, std::string_view text) {
  if (reads_in_double_quotes(text)) {
    out.add("\"");
    out.add(text);
    out.add("\"");
    return;
  }
  out.add("'");
  bool escaping = false;  // inside $'...'
  for (size_t at = 0, n; at < text.size(); at += n) {
    n = shown_length(text.substr(at));
    if (n == 0) {
      if (!escaping) out.add("'$'");
      escaping = true;
      add_escape(out, static_cast<unsigned char>(text[at]));
      n = 1;
    } else if (text[at] == '\'') {
      out.add("'\\''");
      escaping = false;
    } else {
      if (escaping) out.add("''");
      escaping = false;
      out.add(text.substr(at, n));
    }
  }
  out.add("'");
}

// A name as it is when it shows as it is, and otherwise quoted.
template <class Sink>
void add_quoted(Sink &out, std::string_view name) {
  if (all_shown(name))
    out.add(name);
  else
    add_shell_quoted(out, name);
}

// The quoted text as a string.
struct Text {
  std::string text;
  void add(std::string_view piece) { text.append(piece); }
};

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
  Text out;
  add_quoted(out, name);
  return out.text;
}

std::string shell_quoted(std::string_view text) {
  Text out;
  add_shell_quoted(out, text);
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

MemoryFailureThrows::MemoryFailureThrows() : was_(memory_failure_throws) { memory_failure_throws = true; }
MemoryFailureThrows::~MemoryFailureThrows() { memory_failure_throws = was_; }

void out_of_memory() {
  if (memory_failure_throws) throw std::bad_alloc();
  die(2, "out of memory");
}
