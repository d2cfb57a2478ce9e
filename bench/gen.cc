// Writes a benchmark document of a given kind and size to standard output,
// the same bytes for the same kind, size and seed.
//
//   gen KIND BYTES [SEED]
//   gen small-files COUNT DIR
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// xorshift64*: small, fast and the same everywhere.
struct Random {
  uint64_t state;
  uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
  }
  uint64_t below(uint64_t n) { return next() % n; }
};

const char *const words[] = {"the",    "of",       "and",     "citation", "analysis", "measure", "influence",
                             "a",      "in",       "journal", "field",    "authors",  "counts",  "review",
                             "to",     "is",       "science", "index",    "early",    "work",    "studies",
                             "impact", "research", "between", "norms",    "practice", "by",      "for",
                             "we",     "that",     "results", "method",   "data",     "model",   "evidence"};
constexpr size_t word_count = sizeof words / sizeof *words;

class Writer {
 public:
  explicit Writer(size_t limit) : limit_(limit) {}
  ~Writer() { flush(); }
  void put(const std::string &s) { put(s.data(), s.size()); }
  void put(const char *p, size_t n) {
    buf_.append(p, n);
    written_ += n;
    if (buf_.size() >= (1 << 20)) flush();
  }
  void put(char c) { put(&c, 1); }
  size_t written() const { return written_; }
  bool full() const { return written_ >= limit_; }
  size_t left() const { return full() ? 0 : limit_ - written_; }
  void flush() {
    fwrite(buf_.data(), 1, buf_.size(), stdout);
    buf_.clear();
  }

 private:
  size_t limit_, written_ = 0;
  std::string buf_;
};

// 80-byte lines of words, citing `notes` distinct notes about every
// `every` bytes, until `bytes` are written.
void prose_lines(Writer &w, Random &r, size_t bytes, uint64_t notes, size_t every) {
  std::string line;
  size_t start = w.written();
  while (w.written() - start < bytes) {
    std::string piece = words[r.below(word_count)];
    if (r.below(every) < piece.size() + 1) piece += " [" + std::to_string(1 + r.below(notes)) + "]";
    if (line.size() + piece.size() + 1 > 79) {
      w.put(line + "\n");
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += piece;
  }
  if (!line.empty()) w.put(line + "\n");
}

std::string note_text(Random &r, size_t length) {
  std::string text;
  while (text.size() < length) {
    text += ' ';
    text += words[r.below(word_count)];
  }
  text.resize(length);
  return text;
}

void prose(Writer &w, Random &r, size_t bytes) {
  uint64_t notes = std::max<uint64_t>(100, std::min<uint64_t>(20000, bytes / 5000));
  size_t section = notes * 64;
  prose_lines(w, r, bytes > section ? bytes - section : bytes / 2, notes, 240);
  w.put("@footnote:\n");
  for (uint64_t n = 1; n <= notes; ++n) w.put("[" + std::to_string(n) + "]" + note_text(r, 56) + "\n");
}

void dense(Writer &w, Random &r) {
  while (!w.full()) w.put("[" + std::to_string(1 + r.below(100000)) + "] ");
}

void notes(Writer &w, Random &r) {
  prose_lines(w, r, 8192, 1000, 240);
  w.put("@footnote:\n");
  while (!w.full()) {
    std::string token = "[" + std::to_string(1 + r.below(2000)) + "]";
    w.put(token + note_text(r, 99 - token.size()) + "\n");
  }
}

void letters(Writer &w, size_t n) {
  static const char text[] = "lorem ipsum dolor sit amet consectetur adipiscing elit ";
  std::string block;
  while (block.size() < (1 << 16)) block += text;
  while (n > 0) {
    size_t k = std::min(n, block.size());
    w.put(block.data(), k);
    n -= k;
  }
}

void digits(Writer &w, size_t n) {
  std::string block(1 << 16, '7');
  while (n > 0) {
    size_t k = std::min(n, block.size());
    w.put(block.data(), k);
    n -= k;
  }
}

// Citations "[k] " with k = C^-1 * r for r = 0, 1, 2, ...: numbers that
// all fall in one slot of a table hashed by (k * C) >> 32, the fixed hash
// the number table once had.
void crafted(Writer &w) {
  uint64_t c = 0x9E3779B97F4A7C15ull, inverse = c;
  for (int i = 0; i < 6; ++i) inverse *= 2 - c * inverse;
  for (uint64_t r = 0; !w.full(); ++r) {
    uint64_t k = inverse * r;
    if (k < 10000000000000000000ull) w.put("[" + std::to_string(k) + "] ");
  }
}

// The same shape with random numbers below 10^19.
void random_numbers(Writer &w, Random &r) {
  while (!w.full()) w.put("[" + std::to_string(r.below(10000000000000000000ull)) + "] ");
}

// A small document such as a CI job checks by the thousand: prose citing
// 10 notes, and their note section.
void small(Writer &w, Random &r, size_t bytes) {
  const uint64_t notes = 10;
  prose_lines(w, r, bytes > 700 ? bytes - 700 : bytes / 2, notes, 240);
  w.put("@footnote:\n");
  for (uint64_t n = 1; n <= notes; ++n) w.put("[" + std::to_string(n) + "]" + note_text(r, 56) + "\n");
}

// Markdown with 10,000 footnotes: paragraphs citing them, code spans and
// fenced code, lists and quotes, then the definitions, out of order.
void markdown(Writer &w, Random &r, size_t bytes) {
  const uint64_t notes = 10000;
  size_t section = notes * 40;
  size_t body = bytes > section ? bytes - section : bytes / 2;
  size_t start = w.written();
  while (w.written() - start < body) {
    uint64_t kind = r.below(10);
    std::string text;
    for (int i = 0; i < 60; ++i) {
      text += words[r.below(word_count)];
      if (r.below(12) == 0) text += "[^" + std::to_string(1 + r.below(notes)) + "]";
      if (r.below(40) == 0) text += " `code [^3]`";
      text += ' ';
    }
    if (kind == 0) {
      w.put("```\ncode [^1] and more\n" + text + "\n```\n\n");
    } else if (kind == 1) {
      w.put("- " + text.substr(0, 120) + "\n- " + text.substr(120) + "\n\n");
    } else if (kind == 2) {
      w.put("> " + text + "\n\n");
    } else {
      w.put(text + "\n\n");
    }
  }
  for (uint64_t n = notes; n >= 1; --n) w.put("[^" + std::to_string(n) + "]:" + note_text(r, 30) + "\n");
}

// COUNT small documents of 1 to 4 KiB in DIR, named 00000.txt and on.
int small_files(const char *dir, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%05zu.txt", dir, i);
    if (!freopen(path, "w", stdout)) {
      perror(path);
      return 1;
    }
    Random r{(i + 1) * 0x9E3779B97F4A7C15ull | 1};
    size_t bytes = 1024 + r.below(3072);
    Writer w(bytes);
    small(w, r, bytes);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[1]) == "small-files") return small_files(argv[3], strtoull(argv[2], nullptr, 10));
  if (argc < 3) {
    fprintf(stderr, "usage: gen KIND BYTES [SEED]\n");
    return 2;
  }
  std::string kind = argv[1];
  size_t bytes = strtoull(argv[2], nullptr, 10);
  Random r{argc > 3 ? strtoull(argv[3], nullptr, 10) | 1 : 0x9E3779B97F4A7C15ull};
  Writer w(bytes);
  if (kind == "prose") {
    prose(w, r, bytes);
  } else if (kind == "dense") {
    dense(w, r);
  } else if (kind == "notes") {
    notes(w, r);
  } else if (kind == "note-line" || kind == "note-line-open") {
    w.put("see [1]\n@footnote:\n[1]");
    letters(w, bytes);
    if (kind == "note-line") w.put('\n');
  } else if (kind == "body-line") {
    letters(w, bytes);
  } else if (kind == "open-digits") {
    w.put('[');
    digits(w, bytes);
  } else if (kind == "huge-token") {
    w.put("see [");
    digits(w, bytes / 2);
    w.put("]\n@footnote:\n[");
    digits(w, bytes / 2);
    w.put("] the note\n");
  } else if (kind == "crafted") {
    crafted(w);
  } else if (kind == "random-numbers") {
    random_numbers(w, r);
  } else if (kind == "markdown") {
    markdown(w, r, bytes);
  } else if (kind == "small") {
    small(w, r, bytes);
  } else if (kind == "bracket-one") {
    for (size_t i = 0; i < bytes / 2; ++i) w.put("[1", 2);
  } else if (kind == "stray-tokens") {
    // A warning every 3 bytes: tokens in a note's text.
    w.put("[1]\n@footnote:\n[1] x");
    while (!w.full()) w.put("[1]", 3);
    w.put('\n');
  } else if (kind == "repeated-notes") {
    // A note given again every 4 bytes.
    w.put("[1]\n@footnote:\n");
    while (!w.full()) w.put("[1]\n", 4);
  } else if (kind == "near-markers") {
    // A line that is nearly the marker every 11 bytes.
    while (!w.full()) w.put("@Footnote:\n", 11);
  } else {
    fprintf(stderr, "gen: unknown kind '%s'\n", kind.c_str());
    return 2;
  }
  return 0;
}
