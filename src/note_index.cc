#include "note_index.h"

#include <algorithm>

namespace {

// The entry of a list in text order whose [start, end) holds `offset`.
template <class Entry>
const Entry *entry_at(const std::vector<Entry> &list, size_t offset) {
  auto after =
      std::upper_bound(list.begin(), list.end(), offset, [](size_t at, const Entry &e) { return at < e.start; });
  if (after == list.begin()) return nullptr;
  const Entry &e = *(after - 1);
  return offset < e.end ? &e : nullptr;
}

}  // namespace

const NoteIndex::Citation *NoteIndex::citation_at(size_t offset) const { return entry_at(citations, offset); }

const NoteIndex::Note *NoteIndex::note_at(size_t offset) const { return entry_at(notes, offset); }
