// The blocks of a document as cmark-gfm builds them: a tree of containers
// and leaves, read line by line over the stack of open blocks, and the
// text of each leaf with where each of its bytes came from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "background_call.h"
#include "markdown/source_text.h"

namespace markdown {
namespace commonmark {

constexpr size_t none = static_cast<size_t>(-1);

// The text that a leaf gathers from its lines, and for each byte the
// offset in the document it stands for: blanks that a tab is cut into
// and the line end put after each line stand for the tab and the end.
struct Content : SourceText {
  // `c`, which stands for the byte at `source`: a blank cut from a tab, or
  // a line end written as a newline.
  void add(char c, size_t source) {
    copy_in(std::string_view(&c, 1));
    at.push_back(source);
  }
  // `s`, a view of the document's bytes from `source` on.
  void add(std::string_view s, size_t source) {
    extend(s, nullptr);
    at.push_run(source, s.size());
  }
  // All of `c` added at the end.
  void add(const Content &c) {
    extend(c.text, &c);
    at.append(c.at, 0, c.at.size());
  }
  Content slice(size_t from, size_t to) const;
};

enum class Kind : unsigned char {
  document,
  block_quote,
  list,
  item,
  footnote,
  paragraph,
  heading,
  thematic_break,
  code,
  html,
  table,
};

// What only some kinds of node hold: containers their children, lists
// and items their marker, code its fence, a footnote definition its
// label, a table its cells.  Most nodes of a long document are
// paragraphs, which hold none of it, and it is held apart.
struct NodeParts {
  std::vector<size_t> children;
  size_t marker_offset = 0, padding = 0;      // of lists and items
  size_t fence_length = 0, fence_offset = 0;  // of code
  // A footnote definition's label and its "[^".
  std::string_view label;
  size_t label_at = 0;
  size_t columns = 0;  // of a table
  // A table's cells, row by row: what the inlines of a table are read in.
  std::vector<Content> cells;
  // Where the link reference definitions at the start of a paragraph's
  // content end, or 0.
  size_t link_definitions_end = 0;
};

// Held for every block that holds a label, so kept to 96 bytes.
struct Node {
  explicit Node(Kind k)
      : kind(k), took_children(false), open(true), fenced(false), setext(false), keeps_link_definitions(false) {}
  Kind kind;
  uint8_t html_kind = 0;
  char marker = 0;  // of lists and items: '-', '*', '+', or '.' or ')' after digits
  char fence_char = 0;
  bool took_children : 1;  // even if none is kept
  bool open : 1;
  bool fenced : 1;
  bool setext : 1;
  // A paragraph whose link reference definitions are not read, as the
  // table extension makes the lines above a table.
  bool keeps_link_definitions : 1;

  size_t parent = none;
  size_t start = 0, end = 0;  // its lines in the document
  Content content;            // of a leaf that holds lines

  bool has_parts() const { return parts_ != nullptr; }
  // Made when first asked for.
  NodeParts &parts() {
    if (!parts_) parts_ = std::make_unique<NodeParts>();
    return *parts_;
  }
  // Those of a node that has none are empty.
  const NodeParts &parts() const {
    static const NodeParts empty;
    return parts_ ? *parts_ : empty;
  }
  std::vector<size_t> &children() { return parts().children; }
  const std::vector<size_t> &children() const { return parts().children; }

 private:
  std::unique_ptr<NodeParts> parts_;
};
static_assert(sizeof(Node) <= 96, "a dense document holds one for each paragraph");

// Nodes by their index, held in chunks that never move: growing copies
// none of them, so the peak holds each node once, where a vector that
// doubles holds the old and the new copy side by side.
//
// Stretches of a document read side by side each make a store of their
// own, and the store of the whole takes each one's nodes where they lie,
// as a piece of its own: moving them over would hold both copies at once.
class NodeStore {
 public:
  size_t size() const { return size_; }
  Node &operator[](size_t i) { return const_cast<Node &>(static_cast<const NodeStore &>(*this)[i]); }
  const Node &operator[](size_t i) const {
    if (i >= own_) {
      const Piece &p = piece_holding(i);
      return (*p.nodes)[i - p.first + p.from];
    }
    return (*chunks_[i / chunk])[i % chunk];
  }
  void push_back(Node n) {
    if (size_ == chunks_.size() * chunk) {
      chunks_.push_back(std::make_unique<std::vector<Node>>());
      chunks_.back()->reserve(chunk);
    }
    chunks_[size_ / chunk]->push_back(std::move(n));
    own_ = ++size_;
  }
  // A chunk left empty stays for the next node: nodes taken and dropped
  // one after another at its edge make and free none.
  void pop_back() {
    own_ = --size_;
    chunks_[size_ / chunk]->pop_back();
  }

  // For a store of `n` nodes whose first, `first`, it holds itself and
  // the rest of which come in pieces.
  void make_for_pieces(size_t n, Node first) {
    *this = NodeStore();
    push_back(std::move(first));
    size_ = std::max<size_t>(n, 1);
  }
  // Room for the next piece, in order, before any is given.
  size_t add_piece() {
    pieces_.push_back({size_, 0, std::unique_ptr<NodeStore>()});
    return pieces_.size() - 1;
  }
  // Nodes [from, to) of `nodes`, as nodes `at` on of this store: each
  // piece goes where the pieces before it end.
  void give_piece(size_t piece, size_t at, NodeStore &&nodes, size_t from) {
    pieces_[piece] = {at, from, std::make_unique<NodeStore>(std::move(nodes))};
  }

 private:
  static constexpr size_t chunk = 1024;
  struct Piece {
    size_t first;  // the index of its first node here
    size_t from;   // and in its own store
    std::unique_ptr<NodeStore> nodes;
  };
  // The last piece that starts at `i` or before: those that give no
  // nodes start where the next one does, and come before it.
  const Piece &piece_holding(size_t i) const {
    auto p = std::upper_bound(pieces_.begin(), pieces_.end(), i, [](size_t k, const Piece &x) { return k < x.first; });
    return *std::prev(p);
  }

  std::vector<std::unique_ptr<std::vector<Node>>> chunks_;
  std::vector<Piece> pieces_;
  size_t size_ = 0;
  size_t own_ = 0;  // the nodes in its chunks, before the pieces
};

// The block structure, built by BlockReader (commonmark_blocks.cc).
struct Blocks {
  NodeStore nodes;        // nodes[0] is the document
  bool too_deep = false;  // containers went past max_nesting
  // The labels of link reference definitions, as keys.
  std::unordered_set<std::string> link_labels;
  // Where each link reference definition stands in the document.
  std::vector<std::pair<size_t, size_t>> link_definitions;
  // The keys as they are read, before they go to link_labels.
  std::vector<std::string> link_keys;
};

// `label_starts`: where each "[^" of `bytes` stands, in order.  Leaves
// that hold none are not kept.
// From `stretch_bytes` (markdown/stretches.h) on, stretches of the
// document are read side by side, each on a thread of its own.
Blocks read_blocks(std::string_view bytes, const std::vector<size_t> &label_starts);
// The blocks, read in about `pieces` stretches side by side: alike for
// any number.
Blocks read_blocks(std::string_view bytes, const std::vector<size_t> &label_starts, size_t pieces);

}  // namespace commonmark
}  // namespace markdown
