// The CommonMark reader against what cmark-gfm 0.29.0.gfm.6 makes of small
// documents: where each footnote definition starts and ends, and what
// each "[^label]" is.  Every expectation is what cmark-gfm renders (with
// -e footnotes -e table -e autolink -e strikethrough), checked case by
// case; the cases are CommonMark's own about containers, lazy lines,
// fences in lists and HTML blocks, and the places where a definition
// ends that the renderer notes list.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/commonmark_blocks.h"
#include "markdown/commonmark_reader.h"
#include "markdown/constructs.h"
#include "markdown/label_starts.h"
#include "markdown_files.h"

namespace markdown {
namespace commonmark {
namespace {

struct Case {
  const char *name;
  std::string_view document;
  // The bytes each definition spans, in the order of the text.
  std::vector<std::string_view> definitions;
  // What each occurrence is, in the order of the text.
  std::string_view seen;
};

const Case cases[] = {
    // Where a definition ends.
    {"a lazy line goes on with its paragraph", "[^1]: a\nlazy\n\n[^1]\n", {"[^1]: a\nlazy"}, "definition reference"},
    {"an indented line after a blank one goes on with it",
     "[^1]: a\n\n    b\n\nc [^1]\n",
     {"[^1]: a\n\n    b"},
     "definition reference"},
    {"a line not indented after a blank one ends it", "[^1]: a\n\nb [^1]\n", {"[^1]: a"}, "definition reference"},
    {"a line of blanks ends it where an empty line would not",
     "[^1]: a\n   \n    b [^1]\n\n[^1]\n",
     {"[^1]: a"},
     "definition code reference"},
    {"a tab indents by 4", "[^1]: a\n\n\tb [^1]\n", {"[^1]: a\n\n\tb [^1]"}, "definition reference"},
    {"a heading right after ends it", "[^1]: a\n# H [^1]\n", {"[^1]: a"}, "definition reference"},
    {"a rule right after is no underline", "[^1]: x\n---\n[^1]\n", {"[^1]: x"}, "definition reference"},
    {"a definition interrupts a paragraph", "text [^1]\n[^1]: a\n", {"[^1]: a"}, "reference definition"},
    {"indented by 4 it is code", "    [^1]: d\n\n[^1]\n", {}, "code text"},
    {"fenced code inside it",
     "[^1]: a\n\n    ```\n    [^1]\n    ```\n\n[^1]\n",
     {"[^1]: a\n\n    ```\n    [^1]\n    ```"},
     "definition code reference"},
    {"CRLF line ends", "[^1]: a\r\n\r\n    b\r\n\r\n[^1]\r\n", {"[^1]: a\r\n\r\n    b"}, "definition reference"},
    {"lone carriage returns end lines", "[^1]: a\r\r    b\r\r[^1]\r", {"[^1]: a\r\r    b"}, "definition reference"},

    // Containers.
    // The HTML block closes on its line, and stays the tip of the open
    // blocks until the next line closes the item.
    {"an HTML block that ends on its line in an item",
     "* <!-->\n> a[^1]\n\n[^1]: x\n",
     {"[^1]: x"},
     "reference definition"},
    // The item's paragraph holds no label, and the reader keeps no such
    // leaf; the item has had a child all the same, so blank lines do not
    // end it, and the fence opens inside it.
    {"an item opened by its marker alone goes on over blank lines after its text",
     "-\n  a\n\n\n  ```\n[^1]\n\n[^1]: x\n",
     {"[^1]: x"},
     "reference definition"},
    {"in a block quote, with its marks", "> [^1]: a\n> b\n\n[^1]\n", {"> [^1]: a\n> b"}, "definition reference"},
    {"a quote mark alone ends it", "> [^1]: a\n>\n>     b [^1]\n\n[^1]\n", {"> [^1]: a"}, "definition code reference"},
    {"a list item may interrupt a paragraph with one",
     "text\n- [^1]: x\n\n[^1]\n",
     {"- [^1]: x"},
     "definition reference"},
    {"a fence closed left of its item ends the item, and opens another fence",
     "- ```\n  [^1]\n```\n[^1]\n\n[^1]: x\n",
     {},
     "code code code"},
    {"an unclosed fence runs to the end", "```\n[^1]\n\n[^1]: d\n", {}, "code code"},
    {"indented code cannot interrupt a paragraph", "a\n    [^1]\n\n[^1]: d\n", {"[^1]: d"}, "reference definition"},

    // HTML blocks, by kind.
    {"a comment runs over blank lines to its end",
     "<!--\n\n[^1]\n-->\n[^1]\n\n[^1]: d\n",
     {"[^1]: d"},
     "code reference definition"},
    {"<pre> runs over blank lines to its end", "<pre>\n\n[^1]\n</pre>\n\n[^1]: d\n", {"[^1]: d"}, "code definition"},
    {"a block tag runs to a blank line",
     "<div>\n[^1]\n\n[^1]\n</div>\n\n[^1]: d\n",
     {"[^1]: d"},
     "code reference definition"},
    {"any other tag cannot interrupt a paragraph", "a\n<span>\n[^1]\n\n[^1]: d\n", {"[^1]: d"}, "reference definition"},

    // Tables: a cell past the header's count is dropped.
    {"table cells",
     "| a | b |\n|---|---|\n| [^1] | `[^1]` | [^1] |\n\n[^1]: d\n",
     {"[^1]: d"},
     "reference code text definition"},
    {"a block start ends a table",
     "| a |\n|---|\n| [^1] |\n> [^1]\n\n[^1]: d\n",
     {"[^1]: d"},
     "reference reference definition"},

    // Inlines.
    {"code spans", "`[^1]` [^1]\n\n[^1]: x\n", {"[^1]: x"}, "code reference definition"},
    {"a code span over a line end", "a `b\n[^1] c` d\n\n[^1]: x\n", {"[^1]: x"}, "code definition"},
    {"backslash escapes", "\\[^1] \\\\[^1]\n\n[^1]: x\n", {"[^1]: x"}, "text reference definition"},
    {"links come first, but a reference stays one in link text",
     "[x]: /x\n\n[^1](/u) [^1][] [^1][x] [a [^1]](/v)\n\n[^1]: d\n",
     {"[^1]: d"},
     "text reference text reference definition"},
    {"an image's text hides a reference that still counts",
     "![a [^1]](/u)\n\n[^1]: d\n",
     {"[^1]: d"},
     "reference definition"},
    {"undefined labels are text", "[^2] [^1]\n\n[^1]: d\n", {"[^1]: d"}, "text reference definition"},
    {"labels match with case folded", "[^Note]\n\n[^note]: d\n", {"[^note]: d"}, "reference definition"},
    {"blanks inside the brackets are trimmed", "[^ 1] b\n\n[^1]: d\n", {"[^1]: d"}, "reference definition"},
    {"but a vertical tab or a form feed is the label's own",
     "[^\v1] [^\f1] b\n\n[^1]: d\n",
     {"[^1]: d"},
     "text text definition"},
    // A link label trims blanks and line ends alone, so "^1" is no key.
    {"and so is a link label's, whose link a reference is not",
     "[\f^1]: /u\n\na [^1]\n\n[^1]: d\n",
     {"[^1]: d"},
     "reference definition"},
    {"a label over a line end comes out empty", "a [^1\n] b\n\n[^1]: d\n", {"[^1]: d"}, "definition"},
    {"brackets around a reference make it their label",
     "a [^[^1]:2] b [^1]\n\n[^1]: d\n",
     {"[^1]: d"},
     "text text reference definition"},
    {"blanks inside the brackets of an undefined label: text, listed",
     "[^ 2] b [^1]\n\n[^1]: d\n",
     {"[^1]: d"},
     "text reference definition"},
    {"autolinks",
     "https://x.org/a[^1] <http://x.org/[^1]> [^1]\n\n[^1]: d\n",
     {"[^1]: d"},
     "text text reference definition"},
    // cmark-gfm's autolinks end at blanks and line ends, and start after
    // them, but a vertical tab or form feed is no blank to them.
    {"a form feed does not end an autolink",
     "www.x.org\f[^1] a\fwww.x.org/[^1] www.x.org/[^1]\n\n[^1]: d\n",
     {"[^1]: d"},
     "text reference text definition"},
    {"raw HTML", "<span title=\"[^1]\">[^1]</span>\n\n[^1]: d\n", {"[^1]: d"}, "code reference definition"},
    {"a link reference definition", "[x]: /u[^1] \"t [^1]\"\n\n[^1]: d\n", {"[^1]: d"}, "text text definition"},
};

std::string seen_of(const Reading &r) {
  std::string out;
  for (const LabelOccurrence &o : r.occurrences) out += std::string(out.empty() ? "" : " ") + seen_name(o.seen);
  return out;
}

TEST(CommonMarkReader, ReadsAsCmarkGfmDoes) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Reading r = read(c.document);
    std::vector<std::string_view> spans;
    for (const Definition &d : r.definitions) spans.push_back(c.document.substr(d.start, d.end - d.start));
    EXPECT_EQ(spans, c.definitions);
    EXPECT_EQ(seen_of(r), c.seen);
  }
}

TEST(CommonMarkReader, TheFirstDefinitionOfALabelCounts) {
  std::string_view doc = "[^1]\n\n> [^1]: a\n\n[^1]: b\n";
  Reading r = read(doc);
  ASSERT_EQ(r.definitions.size(), 2u);
  EXPECT_TRUE(r.definitions[0].counts);
  EXPECT_FALSE(r.definitions[1].counts);
}

// cmark-gfm shows a note that a reference reaches, written otherwise
// than its label or standing in a note that is not shown itself.
TEST(CommonMarkReader, KnowsWhichDefinitionsAReferenceReaches) {
  std::string_view doc = "a[^1] b[^ 5 ]\n\n[^1]: x\n[^2]: y\n[^3]: z [^2]\n[^4]: w\n[^5]: v\n";
  Reading r = read(doc);
  std::string reached;
  for (const Definition &d : r.definitions) reached += d.referenced ? '1' : '0';
  EXPECT_EQ(reached, "11001");
  // Past the depth that is read, no label is read as a reference.
  std::string deep(40, '>');
  Reading too_deep = read(deep + " a[^1]\n\n[^1]: x\n");
  ASSERT_EQ(too_deep.definitions.size(), 1u);
  EXPECT_FALSE(too_deep.definitions[0].referenced);
}

// What holds a label that cmark-gfm shows as code, and where it starts:
// each case's last label, in the construct that starts at `starts`.
struct CauseCase {
  std::string_view document, starts;
  Construct what;
};

const CauseCase cause_cases[] = {
    {"a\n\n```\n[^1]\n```\n", "```", Construct::fenced_code},
    {"a\n\n    x [^1]\n", "    x", Construct::indented_code},
    {"a\n\n<div>\n[^1]\n</div>\n", "<div>", Construct::html_block},
    {"> a `x\n> [^1]`\n", "`x", Construct::code_span},
    {"a <span title=\"[^1]\">\n", "<span", Construct::html_tag},
    {"a <!-- x\n[^1] -->\n", "<!--", Construct::html_comment},
};

TEST(CommonMarkReader, NamesWhatHoldsALabelAsCode) {
  for (const CauseCase &c : cause_cases) {
    SCOPED_TRACE(c.document);
    Reading r = read(c.document);
    ASSERT_FALSE(r.occurrences.empty());
    const LabelOccurrence &o = r.occurrences.back();
    EXPECT_EQ(o.seen, Seen::code);
    EXPECT_EQ(text_of(o.cause().what), std::string(text_of(c.what)));
    EXPECT_EQ(o.cause().at, c.document.find(c.starts));
  }
}

// Where each byte of a text stands, as a sum: the same offsets, or a slip.
std::string placed(const Content &c) {
  size_t sum = 0;
  for (size_t i = 0; i < c.at.size(); ++i) sum += c.at[i] * (i + 1);
  return "[" + std::string(c.text) + "] " + std::to_string(sum);
}

// Every field of the blocks, one node a line, to compare reads.
std::string described(const Blocks &b) {
  std::ostringstream out;
  for (size_t i = 0; i < b.nodes.size(); ++i) {
    const Node &n = b.nodes[i];
    const NodeParts &m = n.parts();
    out << i << ' ' << static_cast<int>(n.kind) << n.took_children << n.open << n.marker << n.fenced << n.fence_char
        << n.setext << n.keeps_link_definitions << static_cast<int>(n.html_kind) << " parent " << n.parent
        << " children";
    for (size_t c : m.children) out << ' ' << c;
    out << " lines " << n.start << ' ' << n.end << " list " << m.marker_offset << ' ' << m.padding << " fence "
        << m.fence_length << ' ' << m.fence_offset << " label " << m.label << ' ' << m.label_at << " columns "
        << m.columns << " definitions " << m.link_definitions_end << ' ' << placed(n.content);
    for (const Content &cell : m.cells) out << " cell " << placed(cell);
    out << '\n';
  }
  std::vector<std::string> labels(b.link_labels.begin(), b.link_labels.end());
  std::sort(labels.begin(), labels.end());
  for (const std::string &l : labels) out << "link label " << l << '\n';
  for (auto [from, to] : b.link_definitions) out << "link definition " << from << ' ' << to << '\n';
  out << "too deep " << b.too_deep << '\n';
  return out.str();
}

// Every field of a reading, one occurrence or definition a line.
std::string described(const Reading &r) {
  std::ostringstream out;
  for (const LabelOccurrence &o : r.occurrences)
    out << o.at << ' ' << o.end() << ' ' << o.key() << ' ' << seen_name(o.seen) << ' ' << o.respelled << ' '
        << text_of(o.cause().what) << ' ' << o.cause().at << '\n';
  for (const Definition &d : r.definitions)
    out << "definition " << d.label << ' ' << d.at << ' ' << d.start << ' ' << d.end << ' ' << d.counts << d.referenced
        << '\n';
  for (auto [from, to] : r.link_definitions) out << "link definition " << from << ' ' << to << '\n';
  for (auto [from, to] : r.tables) out << "table " << from << ' ' << to << '\n';
  return out.str();
}

// However the document is cut into stretches, the reads together find
// what one read from the start finds: with a stretch for each line, one
// starts at every line that may start one.  So does a reading whose
// leaves are read in runs side by side.
// A label is at most 1000 bytes, but written over lines deep inside
// list items, each line's indent stands between its bytes: its span in
// the document may be much longer.  (Fifteen lists and their items are
// as deep as the reader follows.)
TEST(CommonMarkReader, KeepsWhereALabelOverManyIndentedLinesEnds) {
  std::string doc, indent;
  for (int depth = 0; depth < 15; ++depth) {
    doc += indent + "123456789. item\n\n";
    indent += std::string(11, ' ');
  }
  doc += indent + "[^x";
  for (int line = 0; line < 420; ++line) doc += "\n" + indent + "x";
  doc += "xxxxxxxxxx]\n";
  size_t at = doc.find("[^"), end = doc.find(']') + 1;
  ASSERT_GT(end - at, 65535u);
  Reading r = read(doc);
  ASSERT_EQ(r.occurrences.size(), 1u);
  const LabelOccurrence o = r.occurrences.back();
  EXPECT_EQ(o.at, at);
  EXPECT_EQ(o.end(), end);
  EXPECT_TRUE(o.respelled);
}

TEST(CommonMarkReader, ReadsAlikeInStretches) {
  auto docs = stretch_test_documents();
  for (const Case &c : cases) docs.emplace_back(c.name, std::string(c.document));
  expect_alike_in_stretches(
      docs,
      [](const std::string &doc, auto &starts, size_t pieces) { return described(read_blocks(doc, starts, pieces)); },
      [](const std::string &doc, auto &starts, size_t pieces) { return described(read(doc, starts, pieces)); });
}

}  // namespace
}  // namespace commonmark
}  // namespace markdown
