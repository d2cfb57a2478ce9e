#include "warnings.h"

#include <algorithm>

#include "report.h"

namespace {

void append_place(std::string &line, std::string_view file, Position at, std::string_view kind) {
  line.append(file);
  line += ':';
  line += std::to_string(at.line);
  line += ':';
  line += std::to_string(at.column);
  line += ": ";
  line.append(kind);
  line += ": ";
}

}  // namespace

void Warnings::warn(unsigned kind, Position at, std::string message) {
  ++kept_[kind];
  list_.push_back({at, kind, std::move(message), {}});
}

void Warnings::note(Position at, std::string message) { list_.back().notes.push_back({at, std::move(message)}); }

void Warnings::sort() {
  std::stable_sort(list_.begin(), list_.end(), [](const Entry &a, const Entry &b) {
    return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
  });
}

std::vector<const Warnings::Entry *> Warnings::listed() {
  sort();
  std::vector<const Entry *> shown;
  std::array<size_t, kinds> printed{};
  for (const Entry &entry : list_)
    if (printed[entry.kind]++ < cap_) shown.push_back(&entry);
  return shown;
}

void Warnings::print(std::string_view file) {
  sort();
  // What is left of each kind past the cap: the entries kept beyond it
  // and those counted only.
  std::array<size_t, kinds> beyond{}, printed{};
  for (unsigned kind = 0; kind < kinds; ++kind)
    beyond[kind] = skipped_[kind] + (kept_[kind] > cap_ ? kept_[kind] - cap_ : 0);
  std::string text;
  for (const Entry &entry : list_) {
    size_t &done = printed[entry.kind];
    if (done == cap_) continue;
    ++done;
    append_place(text, file, entry.at, "warning");
    text += entry.message;
    text += '\n';
    for (const Note &note : entry.notes) {
      append_place(text, file, note.at, "note");
      text += note.message;
      text += '\n';
    }
    if (done == cap_ && beyond[entry.kind] > 0) {
      text.append(file);
      text += ": " + std::to_string(beyond[entry.kind]) + " more warning" + (beyond[entry.kind] == 1 ? "" : "s") +
              " like the last one\n";
    }
    say_lines(text, false);
  }
  say_lines(text, true);
}

std::string shown(std::string_view token) {
  // Numbers of thousands of digits do occur; the message needs only to
  // say which one it is.
  constexpr size_t longest = 64;
  std::string text;
  auto add = [&text](unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text += hex[c >> 4];
      text += hex[c & 15];
    }
  };
  if (token.size() <= longest) {
    for (char c : token) add(static_cast<unsigned char>(c));
    return text;
  }
  for (char c : token.substr(0, longest / 2)) add(static_cast<unsigned char>(c));
  text += "...";
  for (char c : token.substr(token.size() - longest / 2)) add(static_cast<unsigned char>(c));
  text += " (" + std::to_string(token.size()) + " bytes)";
  return text;
}
