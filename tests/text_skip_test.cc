// The wide steps over ordinary text: wherever a stop byte falls in or
// after a run of text, and wherever the scanner's buffer is refilled, the
// output is the one a plain model of the format gives.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "in_process.h"
#include "warnings.h"

namespace {

// A plain model of the plain-text format, written from its description
// and nothing else: the body's tokens renumbered in order of first
// appearance, the note lines held and listed by new number.
std::string model(const std::string &in) {
  size_t marker = std::string::npos;
  for (size_t at = 0; at < in.size(); at = in.find('\n', at) + 1) {
    if (in.compare(at, 11, "@footnote:\n") == 0) {
      marker = at;
      break;
    }
    if (in.find('\n', at) == std::string::npos) break;
  }
  std::string body = in.substr(0, marker), out;
  std::map<std::string, long> ind;
  long counter = 1;
  // The digits of a token at `at`, or "" for none; `len` its length.
  auto token = [](const std::string &s, size_t at, size_t &len) -> std::string {
    if (s[at] != '[') return "";
    size_t end = at + 1;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    if (end == at + 1 || end >= s.size() || s[end] != ']') return "";
    len = end + 1 - at;
    std::string digits = s.substr(at + 1, end - at - 1);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    return digits;
  };
  for (size_t at = 0; at < body.size();) {
    size_t len = 0;
    std::string digits = token(body, at, len);
    if (digits.empty()) {
      out += body[at++];
      continue;
    }
    auto it = ind.emplace(digits, counter).first;
    if (it->second == counter) ++counter;
    out += "[" + std::to_string(it->second) + "]";
    at += len;
  }
  if (marker == std::string::npos) return out;
  out += "@footnote:\n";
  std::vector<std::pair<long, std::string>> held;
  for (size_t at = marker + 11; at < in.size();) {
    size_t end = in.find('\n', at);
    end = end == std::string::npos ? in.size() : end + 1;
    std::string line = in.substr(at, end - at);
    size_t len = 0;
    std::string digits = token(line, 0, len);
    if (digits.empty()) {
      out += line;
    } else {
      auto it = ind.find(digits);
      std::string text = line.substr(len);
      if (text.empty() || text.back() != '\n') text += '\n';
      held.push_back({it == ind.end() ? 0 : it->second, text});
    }
    at = end;
  }
  std::stable_sort(held.begin(), held.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  if (!held.empty() && !out.empty() && out.back() != '\n') out += '\n';
  for (const auto &[key, text] : held) out += "[" + std::to_string(key) + "]" + text;
  return out;
}

TEST(TextSkip, TheModelAgreesOnTheReadmeExample) {
  std::string in = "Text cites [3] and [1].\nMore [3].\n@footnote:\n[1] First note.\n[3] Third note.\n";
  EXPECT_EQ(model(in), "Text cites [1] and [2].\nMore [1].\n@footnote:\n[1] Third note.\n[2] First note.\n");
  EXPECT_EQ(renumber_bytes(in), model(in));
}

// Runs of text of every length up to a few runs, each ending in every
// kind of byte that matters, in the body, between notes and in a note's
// text; with a NUL byte at every place in the run.
TEST(TextSkip, AStopByteAtEveryOffsetOfARun) {
  const std::string ends[] = {"[7]", "\n", "[", "[x", "[12", "\0"};
  for (size_t run = 0; run <= 50; ++run) {
    for (const std::string &end : ends) {
      std::string text(run, 'a');
      std::string line = text + end + "b\n";
      std::string doc = line + "c [7] " + line + "@footnote:\n" + line + "[7] " + line + "[9]" + text + end;
      ASSERT_EQ(renumber_bytes(doc), model(doc)) << "run " << run << " ending in " << end;
      for (size_t nul = 0; nul < run; nul += 7) {
        std::string with_nul = doc;
        with_nul[nul] = '\0';
        with_nul[doc.find("[7] ") + 4 + nul] = '\0';
        ASSERT_EQ(renumber_bytes(with_nul), model(with_nul)) << "run " << run << ", NUL at " << nul;
      }
    }
  }
}

// Long lines whose stop bytes fall on every side of a refill of the
// scanner's 128 KiB buffer, and documents of a length one more or one less
// than a multiple of it.
TEST(TextSkip, StopBytesAcrossBufferRefills) {
  constexpr size_t buffer = 128 * 1024;
  for (size_t size : {buffer - 1, buffer, buffer + 1, 2 * buffer - 1, 2 * buffer + 1, 3 * buffer}) {
    for (size_t shift = 0; shift < 20; shift += 3) {
      std::string doc = "see [3] and [1]\n";
      std::string filler(97 + shift, 'w');
      while (doc.size() < size) doc += filler + (doc.size() % 3 ? " [2]" : "\n");
      doc.resize(size - 16);
      doc += "\n@footnote:\n[2] x";
      doc.resize(size, 'y');
      ASSERT_EQ(renumber_bytes(doc), model(doc)) << "size " << size << ", shift " << shift;
      std::string one_line(size - 5, 'z');
      one_line.replace(size / 2 + shift, 3, "[4]");
      one_line += "[4]\n";
      ASSERT_EQ(renumber_bytes(one_line), model(one_line)) << "one line of " << size;
    }
  }
}

// Lines of prose, then the marker and note lines placed at every offset
// around the end of the scanner's first buffer, so that a newline falls
// on its last byte and the line after it starts the next one; with and
// without warnings, which step over text differently.
TEST(TextSkip, TheMarkerAndNotesAtEveryOffsetAroundTheBufferEnd) {
  constexpr size_t buffer = 128 * 1024;
  const std::string line = "Prose with no bracket in it, long enough to be passed over whole.\n";
  for (size_t at = buffer - 40; at <= buffer + 40; ++at) {
    std::string body = "It cites [2] and [1].\n";
    while (body.size() + line.size() < at) body += line;
    body += std::string(at - body.size() - 1, 'p') + "\n";
    std::string marker_there = body + "@footnote:\n[1] one\n[2] two\n";
    std::string notes_there = "Cites [2] and [1].\n@footnote:\n" + body.substr(22) + "[1] one\n" + line + "[2] two\n";
    // Note lines long enough to be passed over in one step, the line
    // after each another note or a line between notes.
    std::string long_notes = "Cites [2] and [1].\n@footnote:\n";
    while (long_notes.size() + 4 + line.size() < at) long_notes += "[1] " + line;
    long_notes += "[2] " + std::string(at - long_notes.size() - 1, 'n') + "\n[1] again " + line + "between\n[2] x\n";
    for (const std::string &doc : {marker_there, notes_there, long_notes}) {
      ASSERT_EQ(renumber_bytes(doc), model(doc)) << "at " << at;
      ASSERT_EQ(run_in_process(renumber_text, doc, true).out, model(doc)) << "at " << at << ", with warnings";
    }
  }
}

// Lines that are not the marker but start as it does, NUL bytes and lone
// carriage returns in lines passed over whole, and a "[" at the start of a
// line in the body, which is a citation like any other.
TEST(TextSkip, LinesPassedOverWholeKeepWhatMatters) {
  const std::string lines[] = {"@footnote: and more\n",
                               "@footnote:\r\n",
                               "@foot\n",
                               " @footnote:\n",
                               "@FOOTNOTE:\n",
                               "@@footnote:\n",
                               "@\n",
                               "\xEF\xBB\xBF@footnote:\n",
                               std::string("nul \0 in a line of prose\n", 26),
                               "lone \r carriage return\n",
                               "[3] at the start of a body line\n"};
  const std::string prose = "A line of prose long enough for a full run of text.\n";
  for (const std::string &odd : lines) {
    std::string doc = prose + odd + prose + "cites [1]\n" + prose + odd + "@footnote:\n" + prose + odd + "[3] three\n" +
                      prose + "[1] one\n" + odd;
    EXPECT_EQ(renumber_bytes(doc), model(doc)) << shown(odd);
    EXPECT_EQ(run_in_process(renumber_text, doc, true).out, model(doc)) << shown(odd) << ", with warnings";
  }
}

// A note section larger than the blocks it is held in: more notes than
// one block of their records takes, notes that run over the end of a
// block of text, and text past the first blocks, which are held in
// another kind of page.
TEST(HeldNotes, ManyAndLongNotesAreListedWhole) {
  std::string doc = "Cites";
  for (int i = 1; i <= 1000; ++i) doc += " [" + std::to_string(i * 7919 % 1000 + 1) + "]";
  doc += "\n@footnote:\n";
  for (int i = 0; i < 200000; ++i) {
    doc += "[" + std::to_string(i * 31 % 1003) + "] " + std::string(static_cast<size_t>(i % 97), 'a' + i % 26) + "\n";
    if (i % 50000 == 49999) doc += "[5] " + std::string((size_t{3} << 20) + static_cast<size_t>(i), 'L') + "\n";
  }
  ASSERT_EQ(renumber_bytes(doc), model(doc));
}

}  // namespace
