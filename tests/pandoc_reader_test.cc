// The pandoc reader against what pandoc 2.17.1.1 makes of small
// documents (-f markdown, read to its AST): where each note definition
// starts and ends, what each "[^label]" is, and which definitions pandoc
// shows.  Every expectation was checked with the installed pandoc.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/constructs.h"
#include "markdown/label_starts.h"
#include "markdown/pandoc_internal.h"
#include "markdown/pandoc_reader.h"
#include "markdown_files.h"

namespace markdown {
namespace pandoc {
namespace {

struct Case {
  const char *name;
  std::string_view document;
  // The bytes each definition spans, in the order of the text, with "!"
  // before those pandoc shows.
  std::vector<std::string_view> definitions;
  // What each occurrence is, in the order of the text.
  std::string_view seen;
};

const Case cases[] = {
    // Where a definition ends.
    {"lazy lines go on to a blank line",
     "a[^1]\n\n[^1]: x\n# not a heading\n> nor a quote\n\nb\n",
     {"![^1]: x\n# not a heading\n> nor a quote"},
     "reference definition"},
    {"indented lines after blank ones go on",
     "a[^1]\n\n[^1]: x\n\n\n    more [^1]\n\nb\n",
     {"![^1]: x\n\n\n    more [^1]"},
     "reference definition text"},
    {"a line with another marker ends it",
     "a[^1][^2]\n\n[^1]: x\n[^2]: y\n",
     {"![^1]: x", "![^2]: y"},
     "reference reference definition definition"},
    {"a line not indented after a blank one ends it",
     "a[^1]\n\n[^1]: x\n\n[^1] b\n",
     {"![^1]: x"},
     "reference definition reference"},
    {"an empty marker line takes the text after one blank line",
     "a[^1]\n\n[^1]:\n\nx\n",
     {"![^1]:\n\nx"},
     "reference definition"},
    {"an empty marker's line ends the document", "a[^1]\n\n[^1]:", {"![^1]:"}, "reference definition"},
    {"but not a list item", "- [^1]:\n- [^1]\n", {}, "text text"},
    {"a link key with more after its title is text", "a[^1]\n\n[k]: /u \"t\" x\n[^1]: x\n", {}, "text text"},
    // pandoc's title ends at the first quote that no letter or digit
    // follows: here the line goes on after it, so it is no key.
    {"a title that ends before its line does", "[k]: /u \"t [^1]\"[k]\n[^1]: x\n\ny[^1]\n", {}, "unknown unknown text"},
    {"but with more right after the title's quote, a key, by rules not followed",
     "[x]: /u \"t\"1. a\n    b [^7]\n\n[^7]: x\n",
     {"![^7]: x"},
     "unknown definition"},
    {"attributes with text after them are no key", "a[^1]\n\n[k]: /u a {.x}b\n[^1]: x\n", {}, "text text"},
    {"nor is a reference after the address", "a[^1]\n\n[k]: /u a [r] b\n[^1]: x\n", {}, "text text"},
    {"braces that are no attributes go with it",
     "a[^1]\n\n[k]: /u a {1+2} b\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"it cannot interrupt a paragraph", "a[^1]\n[^1]: x\n", {}, "text text"},
    {"the marker's line underlined is a heading", "a[^1]\n\n[^1]: x\n---\n", {}, "text text"},
    {"a link key before it is a block of its own", "a[^1]\n\n[k]: /u\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"indented by 4 it is code", "a[^1]\n\n    [^1]: x\n", {}, "text code"},
    {"in a quote", "a[^1]\n\n> [^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"in a list item, whose lines lose the item's indent",
     "- a[^1]\n\n  [^1]: x\n\n      more [^1]\n",
     {"![^1]: x\n\n      more [^1]"},
     "reference definition text"},
    {"code in a list item is indented from its content",
     "- a[^1]\n\n      code [^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference code definition"},

    // Which definition pandoc shows.
    {"the last of a label counts",
     "a[^1]\n\n[^1]: x\n\n[^1]: y\n",
     {"[^1]: x", "![^1]: y"},
     "reference definition definition"},
    {"a note defined inside another yields to it",
     "a[^2] b[^1]\n\n[^1]: one\n[^2]: two\n\n        [^1]: x\n\n    [^2]: inner\n",
     {"![^1]: one", "![^2]: two\n\n        [^1]: x\n\n    [^2]: inner", "[^2]: inner"},
     "reference reference definition definition code definition"},
    {"one never referenced is dropped", "a\n\n[^1]: x\n", {"[^1]: x"}, "definition"},
    // pandoc reads a note's text with a blank line after it, so a note
    // inside may be empty at its end, as one may at the document's.
    {"an empty note at the end of a note's text",
     "[^1]:[^2]:\n\nb[^2]\n",
     {"[^1]:[^2]:", "![^2]:"},
     "definition definition reference"},
    {"labels match exactly", "a[^A]\n\n[^a]: x\n", {"[^a]: x"}, "text definition"},
    {"a reference only from inside a note shows nothing",
     "a[^1]\n\n[^1]: x[^2]\n\n[^2]: y\n",
     {"![^1]: x[^2]", "[^2]: y"},
     "reference definition text definition"},
    // pandoc's AST nests the note in the inline one; its HTML shows it by
    // the inline note's number and drops its text.
    {"a reference inside an inline note is a note's mark",
     "a ^[b [^1]] c[^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference reference definition"},
    // A search for a close that finds none is kept for the openers it
    // passed: the one closed inside still closes, and those left open
    // stay so.
    {"inline notes left open, one closed inside",
     "a ^[b ^[c [^2]] d ^[e [^1]\n\n[^1]: x\n\n[^2]: y\n",
     {"![^1]: x", "[^2]: y"},
     "reference reference definition definition"},
    {"link addresses left open, one closed inside",
     "[a](b [^1] [c](d [^1]) [^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference code reference definition"},

    // What hides a label.
    {"code spans and escapes", "`[^1]` \\[^1] \\\\[^1]\n\n[^1]: x\n", {"![^1]: x"}, "code text reference definition"},
    {"an unclosed fence is no code", "```\n[^1]\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"a fence with two words after it is no fence", "``` a b\n[^1]\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"nor is one never closed, and code spans go over lines",
     "a\n```\n[^1]\n``` b [^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "code reference definition"},
    {"a tilde fence", "~~~\n[^1]\n~~~\n\n[^1]: x\n", {"[^1]: x"}, "code definition"},
    {"verbatim HTML over blank lines",
     "<pre>\n\n[^1]\n</pre>\n\n<!--\n\n[^1] -->\n\n[^1]: x\n",
     {"[^1]: x"},
     "code code definition"},
    {"Markdown inside a div",
     "<div>\n[^1]\n</div>\n\n<div>[^1]</div>\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference reference definition"},
    {"inline verbatim HTML", "a <pre>[^1]</pre> <b>[^1]</b>\n\n[^1]: x\n", {"![^1]: x"}, "code reference definition"},
    // pandoc takes a tag only where its name and its attributes' are HTML
    // names; the "<" of any other is text.
    {"a tag and one whose names are not HTML names",
     "a <a b=\"[^1]\"> <a \"[^1]\"> <a b.c=\"[^1]\"> <e``>[^1]`\n\n[^1]: x\n",
     {"![^1]: x"},
     "code reference reference code definition"},
    {"an address in angle brackets, of a scheme pandoc knows and of one it may not",
     "a <https://x/[^1]> <zzz://x/[^1]> b[^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "code unknown reference definition"},
    // A verbatim tag's block ends at the close that balances it.  Left
    // unbalanced, it is none where it stands alone, but one inside a div,
    // up to its first close: uncertain.
    {"a verbatim tag opened inside needs a close of its own",
     "<pre>\n[^1]\n<pre>\n</pre>\n\n[^1]: x\n",
     {"![^1]: x"},
     "unknown definition"},
    {"and closed, the block ends at the close that balances it",
     "<pre>\n[^1]\n<pre>\n</pre>\n</pre>\n\nb[^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "code reference definition"},
    {"in a paragraph, unbalanced, code up to the first close",
     "x <pre>a\n[^1] <pre> </pre> b\n\n[^1]: x\n",
     {"[^1]: x"},
     "code definition"},
    {"and balanced, up to the close that balances it",
     "x <pre>a <pre> </pre>\n[^1] </pre>[^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "code reference definition"},
    // What it takes decides whether what follows is code: a reference
    // there is uncertain, and so is the note it may show.
    {"a TeX command may take a backtick after blanks for its argument",
     "a \\d `code` b [^1]`\n\n[^1]: x\n",
     {"[^1]: x"},
     "unknown definition"},
    // pandoc's HTML leaves raw TeX out.
    {"a declaration takes the rest of its paragraph as TeX",
     "a \\em b[^1] c\n\n[^1]: x\n",
     {"[^1]: x"},
     "code definition"},
    {"up to a group's close, which this reader does not follow",
     "a {\\em b} c[^1]\n\n[^1]: x\n",
     {"[^1]: x"},
     "unknown definition"},
    {"a command may take a bracket after blanks, leaving the label's rest as text",
     "a \\emph [^1] b\n\n[^1]: x\n",
     {"[^1]: x"},
     "unknown definition"},
    // pandoc's TeX reader skips blank lines before an argument.
    {"a command that ends its paragraph may take the start of the next block",
     "a[^1] \\d\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference unknown"},
    {"so may a declaration whose paragraph ends in a backslash",
     "a[^1] \\em b\\\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference unknown"},
    {"a command inside its paragraph takes nothing of the next block",
     "a[^1] \\d x\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"and a note referenced there may be shown",
     "a \\word `code` b[^1]\n\n[^1]: x [^2]\n\n[^2]: y\n",
     {"[^1]: x [^2]", "[^2]: y"},
     "unknown definition unknown definition"},
    {"TeX math over lines, but not a dollar amount",
     "$$a\n[^1]$$ $x[^1]$ $5 and [^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "code code reference definition"},
    {"TeX environments and commands",
     "\\begin{x}\n[^1]\n\\end{x}\n\n\\cmd{[^1]} [^1] \\ref[^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "code code reference code definition"},
    {"a definition list's definition goes on indented",
     "T[^1]\n:   d\n\n    e [^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference reference definition"},
    // The next marker starts a definition of its own, whose lazy lines a
    // note's marker does not interrupt.
    {"a definition list's definition ends at the next marker",
     ",\n: [^d]:\n[\n: **\n[^11]:o\n\nx[^11]\n",
     {"[^d]:\n["},
     "definition text text"},
    {"a marker's line may be a term", "a[^1]\n\n[^1]: x\n:   d\n", {}, "text text"},
    {"a link destination", "[a](/u[^1]) [^1]\n\n[^1]: x\n", {"![^1]: x"}, "code reference definition"},
    {"metadata is read as Markdown", "---\ntitle: a[^1]\n---\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"a superscript's closing caret opens no inline note",
     "a^x^[^1] y^a[^1]^\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference reference definition"},
    {"a closed backtick fence at the margin ends a quote's lazy lines",
     "> a\n```\n[^1]\n\n[^1]\n```\n\n[^1]: x\n",
     {"[^1]: x"},
     "code code definition"},
    {"and a list item's, left of its content",
     "- a\n```\n[^1]\n\n[^1]\n```\n\n[^1]: x\n",
     {"[^1]: x"},
     "code code definition"},
    {"unless a code span the item's lines leave open takes the fence's line",
     "- a\n    ```\n```\n```\n[^4]: x\n",
     {},
     "text"},
    {"and so from the marker's line", "- ```\n```\n\nc[^2]\n\n```\n\n[^2]: y\n", {"![^2]: y"}, "reference definition"},
    {"no code span goes on into a line that starts a list",
     "- `a\n- b[^1]`\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    // A comment or a verbatim tag that nothing after it closes is text,
    // and what follows reads as it would without it.
    {"a comment closed nowhere is text", "> a <!-- b\n\nc [^1]\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"and so is a verbatim tag", "a <pre> b\n\nc [^1]\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"and a bracket in a quote whose only close is in code",
     "> x a[`y]` a[^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"an \"@\" after a letter starts no citation", "a@b [c [^1]]\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    // A block-level tag inside a line parts the paragraph, and what
    // follows it reads as it would have.
    {"a block-level tag inside a line that parts a paragraph",
     "a[^1] <div> b[^1]\nc\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference reference definition"},
    // So does a citation's bracket: a paragraph then takes the lines
    // after it in.
    {"a link key's label may not start with \"@\"", "x[^1]\n\n[@k]: /u\n[^1]: y\n", {}, "text text"},
    {"and a tag whose name is no HTML name", "x <t, a\n[^1] >\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"and a code span in a pipe row",
     "| a | b |\n|---|---|\n| `c | [^1] |\nd\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"and a comment in a pipe row",
     "| a | b |\n|---|---|\n| <!-- c | d |\n| [^1] | e |\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    // A key's address that starts with a bracket makes no key, and the
    // line is a paragraph's, which a note's marker does not interrupt.
    {"an address in brackets makes no key", "[k]: [more\n[^1]: x\n\ny[^1]\n", {}, "text text"},
    {"nor one in attributes with more after them", "[k]: {.x}mo\n[^1]: x\n\ny[^1]\n", {}, "text text"},
    {"nor attributes, then more after a blank", "[k]: {} m\n[^1]: x\n\ny[^1]\n", {}, "text text"},
    {"nor attributes before a title", "[k]: {.x} \"t\"\n[^1]: x\n\ny[^1]\n", {}, "text text"},
    // After an address in angle brackets only a title or attributes may
    // follow; a "<" that nothing closes starts an address of words.
    {"an address in angle brackets, then more", "[k]:<a>e\n[^1]: x\n\ny[^1]\n", {}, "text text"},
    {"an address in angle brackets, a title and attributes",
     "[k]: <a> \"t\" {.y}\n[^1]: x\n\ny[^1]\n",
     {"![^1]: x"},
     "definition reference"},
    {"a \"<\" that nothing closes", "[k]:<a\n[^1]: x\n\ny[^1]\n", {"![^1]: x"}, "definition reference"},
    // An item of another kind starts another list, and what pandoc reads
    // before lists, such as a heading, may come first.
    {"an item of another kind ends the list",
     "1. item\n(@) ] x\n- \n     > a [^1]\n\n[^1]: n\n",
     {"[^1]: n"},
     "code definition"},
    // After a block-level tag or a comment, the rest of its line starts
    // past its blanks; after a div's opening tag or a verbatim element it
    // may be indented code.
    {"text after a block-level tag starts past its blanks",
     "<section>    a [^1]\n</section>\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"and after a closing one", "</div>    a [^1]\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"and after a comment", "<!-- c -->    a [^1]\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    // A paragraph's search for a close, which matches case, does not
    // answer a verbatim block's, which folds it.
    {"a verbatim block closed in capitals after a paragraph leaves its tag open",
     "Para <pre\n\n<pre>\nA [^7] inside\n</PRE>\n\nText[^7] and [^3].\n\n[^3]: three\n[^7]: seven\n",
     {"![^3]: three", "![^7]: seven"},
     "code reference reference definition definition"},
    {"but not after a div's opening tag", "<DIV>    a [^1]\n</DIV>\n\n[^1]: x\n", {"[^1]: x"}, "code definition"},
    {"nor after a verbatim element", "<pre>x</pre>    a [^1]\n\n[^1]: x\n", {"[^1]: x"}, "code definition"},
    // A run of backticks that nothing closes gives up one and opens with
    // the rest: here the last three of four close on the next line, which
    // a fence then does not take.
    {"the tail of a backtick run closes a code span in a list item's lines",
     "- more `code````\n```\ncode [^1]\n```\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"the lines a code span takes keep their indent in the item",
     "- a `b\n    - c [^1] d`\n\n[^1]: x\n",
     {"[^1]: x"},
     "code definition"},
    {"and in a paragraph's", "a `b````\n```\n[^1]\n```\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"where an escaped backtick leaves the rest of its run to open",
     "a \\````b\n```\n[^1]\n```\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"a bullet line indented by 4 over an underline is a heading",
     "\t- a [^1]\n- \n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"in a list item a list needs no blank line before it",
     "- a\n  - > [^1]: x\n\nb[^1]\n",
     {"![^1]: x"},
     "definition reference"},
    {"outside one it does", "a\n- > [^1]: x\n\nb[^1]\n", {}, "text text"},
    {"a tilde fence at the content's indent is text in the item",
     "- a\n  ~~~\n  [^1]\n  ~~~\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"a line that starts with a block-level tag ends a paragraph",
     "a[^2]\n<div>\n<pre>\n\n[^1]\n</pre>\n</div>\n\n[^1]: one\n[^2]: two\n",
     {"[^1]: one", "![^2]: two"},
     "reference code definition definition"},
    {"unless a code span goes on into it", "a `x\n<pre>` [^1]\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"inside a line, one ends a heading or paragraph there, and what follows is uncertain",
     "## Se<pre>ction\n|\n[^3]: x\n\na[^3]\n",
     {"![^3]: x"},
     "unknown reference"},
    {"an indented fence does not end a paragraph",
     "a\n ```\n[^1]\n\n ```\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"a line block's lines start with a bar and a blank", "| a\n| b\n|-- x\n> [^1]: y\n\nx[^1]\n", {}, "text text"},
    {"a simple table comes before a note", "x[^1]\n\n[^1]: a b\n- -\nc d\n", {}, "text text"},
    {"and before a quote, each of its rows read on its own",
     "> a\n- - \n    ```\n    code [^2]\n    ```\n\n[^2]: x\n",
     {"![^2]: x"},
     "reference definition"},
    {"and before indented code, its header indented", "    [^2] a\n- - \n- - [^5]: five\n", {}, "text text"},
    {"\"<!-->\" and \"<!--->\" open no comment, \"<!---->\" is one",
     "<!--> a [^1] -->\n\nx <!---> b [^1] -->\n\ny <!----> [^1] -->\n\n[^1]: n\n",
     {"![^1]: n"},
     "reference reference reference definition"},
    {"its cells are cut where its columns start, a tag with them",
     "a b\n- -\n<a href=\"[^1]\">x</a>\n\n[^1]: n\n",
     {"![^1]: n"},
     "reference definition"},
    {"pandoc counts its columns by their width on a screen: a row with more than ASCII before a cut is uncertain",
     "x[^7]\n\na b c\n- - -\ne\xCC\x81"
     "e\xCC\x81"
     "[^7] b\n\n[^7]: n\n",
     {"![^7]: n"},
     "reference unknown definition"},
    {"a quote's marker indented by 4 ends the quote",
     "> [^1]: x\n    > [^4]: y\n\na[^1][^4]\n",
     {"![^1]: x"},
     "definition code reference text"},
    {"a quote's lazy line loses its indent", "> \n    b[^4]\n\n[^4]: x\n", {"![^4]: x"}, "reference definition"},
    {"a line block's lines are read each on its own", "| `\n| [^4]`\n[^4]: x\n", {"![^4]: x"}, "reference definition"},
    {"a line block goes on over a line of blanks", "| a\n \n [^4]: x\n\nb[^4]\n", {}, "text text"},
    {"a list may follow indented code", "    code\n- a\n\n    b\n[^4]: x\n\nc[^4]\n", {}, "text text"},
    {"a marker left of an item's content ends it after a blank line",
     "1. a[^2]\n\n   [^1]: one\n- x\n  [^2]: two\n\nb[^1]\n",
     {"![^1]: one"},
     "text definition text reference"},
    // The marker takes up to four blanks after it with it, one past
    // four, and none at the end of its line: the indent an item's lines
    // need after a blank one.
    {"an empty item goes on at an indent past its marker", "-\n\n t\n\n    t\n[^3]: x\n\nb[^3]\n", {}, "text text"},
    {"so does an empty ordered one", "1.\n\n  t\n\n    t\n[^3]: x\n\nb[^3]\n", {}, "text text"},
    {"four blanks after a marker are the item's indent",
     "-    a\n\n   b\n\n    c\n[^3]: x\n\nb[^3]\n",
     {"![^3]: x"},
     "definition reference"},
    {"an ATX heading starts at the margin", " # x\n[^1]: one\n\na[^1]\n", {}, "text text"},
    {"a pipe table's separator is indented by 3 at most",
     "| a | b |\n    |---|---|\n  [^3]: three\n\nx[^3]\n",
     {},
     "text text"},
    // A carriage return alone, which pandoc drops, joined the header to
    // the line of code before it.
    {"and so is its header, or it is code",
     "    x [^1] | a |\n|---|---|\n| [^1] | b |\n\n[^1]: y\n",
     {"![^1]: y"},
     "code reference definition"},
    {"a NUL is no list marker", std::string_view("\0\n1. [^3]: x\n\na[^3]\n", 19), {}, "text text"},
    {"a line over an underline is a heading before a key or an ATX heading",
     "[a]: b\n---\nc[^4]\n---\n\n[^4]: x\n",
     {"![^4]: x"},
     "reference definition"},
    {"and before indented code",
     "x[^2]\n\n    a[^1]\n-\n\n[^1]: one\n[^2]: two\n",
     {"![^1]: one", "![^2]: two"},
     "reference reference definition definition"},
    {"a bare bar takes no line after it", "|\n    b[^4]\n\n[^4]: x\n", {"[^4]: x"}, "code definition"},
    {"a fence's closing line is indented by 3 at most",
     "a[^2]\n\n[^2]: x\n\n```\n    ```\n    b[^2]\n",
     {"![^2]: x"},
     "reference definition reference"},
    // pandoc reads a caption up to a blank line and looks for its table
    // after it, so no table starts on the caption's line: "|" is no
    // punctuation to it, "-" is.
    {"no table starts on a caption's line", ":|\n|-\n,|[^3]\n\n[^3]: x\n", {"![^3]: x"}, "reference definition"},
    {"a line of a colon and punctuation starts no caption",
     ":-|\n|-\n,|[^3]\n\n[^3]: x\n",
     {"[^3]: x"},
     "text definition"},
    {"a pipe table comes before an ordered list", "x[^3]\n\n1. a | b\n   |---|---|\n\n    [^3]: t\n", {}, "text code"},
    {"a tab reaches the next column of four in the source",
     "[^3] [^2]\n\n- x\n\n  [^1]: one\n\t  [^2]: two\n\n[^3]: three\n",
     {"[^1]: one\n\t  [^2]: two", "![^3]: three"},
     "reference text definition text definition"},
    {"a pipe table's separator is cells of dashes",
     "a | b\n- - | -\n[^2] | [^1]\n- [^1]: one\n- [^2]: two\n",
     {},
     "text text text text"},
    {"which a plus may part",
     "x[^1]\n\na | b\n--+--\n[^1] | c\n\n[^1]: y\n",
     {"![^1]: y"},
     "reference reference definition"},
    {"a pipe table's cells",
     "| a |\n|---|\n| [^1] |\n    code [^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference code definition"},
};

// Where what pandoc reads turns on more than the reader follows, the
// labels there are unknown.
const Case unsure_cases[] = {
    // The second bracket opens in the paragraph that the first pair made
    // go on past a blank line, and takes the definition in, which pandoc
    // reads as text; the label is held for its definition.
    {"a bracket inside a doubt carries it on to its close",
     "[^1][\n\n][\n\n[^1]:]\n",
     {"![^1]:]"},
     "reference unknown"},
    // A pair of brackets within its run holds only what lies between;
    // one that closes past a heading's line makes the heading go on.
    {"brackets closed within their paragraph",
     "a [b] c[^1] [d\ne] f[^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference reference definition"},
    // A heading's code span takes the fences after it to a blank line,
    // and pairs the fences after those otherwise.
    {"a heading's code span over fences", "# `\n```\n```\n```\n```\n[^6]:`\n\nb[^6]\n", {"![^6]:`"}, "unknown unknown"},
    {"and the fences after them", "# ```\n```\n```\n\n```\n```\n[^6]: x\n\nb[^6]\n", {"![^6]: x"}, "unknown unknown"},
    {"a bracket before an inline note that holds a reference",
     "# [ ^[[^n]]\n]d[^4]\n\n[^4]: x\n",
     {"![^4]: x"},
     "unknown unknown definition"},
    {"a bracket a heading leaves open, closed on the next line",
     "# a [b\nc] d[^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "unknown definition"},
    // A backtick run without a partner leaves a single one open, which
    // takes the separator line: no table.
    {"a pipe table's row leaves a code span open",
     "|`` a | b |\n|---|---|\n| `x` [^1] | c |\n\n[^1]: x\n",
     {"![^1]: x"},
     "unknown definition"},
    {"and the lines after the table, up to a blank one",
     "x[^2]\n\n| a | b |\n|---|---|\n| c | `d |\n[^2]: e`\n",
     {},
     "text unknown"},
    // The note runs on past the blank line, so the list item ends inside
    // it, and the indented line after it is code.
    {"an inline note over a blank line",
     "a ^[[^x]\n\n1. b ]\n\n    c [^1]\n\nd [^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "unknown unknown reference definition"},
    // Whether note 9 is shown turns on a reference the open inline note
    // may take, so what stands in it is uncertain too.
    {"a note whose only reference is uncertain",
     "x^[\n\n[^1]: y] z[^9]\n\n[^9]: w [^3]\n\n[^3]: t\n",
     {"[^1]: y] z[^9]", "[^9]: w [^3]", "[^3]: t"},
     "unknown unknown definition unknown definition"},
    // The heading goes on while its code span or tag is open.
    {"a heading that leaves a code span open", "# a`\n`\n`b[^3]`\n\n[^3]: x\n", {"![^3]: x"}, "unknown definition"},
    {"a paragraph that leaves a tag open", "a<b\n\nc=\"[^2]\">\n\n[^2]: y\n", {"![^2]: y"}, "unknown definition"},
    // A code span takes the key's "]": no key, and the line after it is
    // no definition.  Its "[" closes nowhere, code spans passed over as
    // pandoc passes them: text, and certain.
    {"and so is one whose label a comment leaves open", "[<!--a]: b\n\n[^1]: c -->d\n\nx[^1]\n", {}, "code text"},
    {"a key whose label a code span leaves open is a paragraph", "[``a]: b\n[^1]: x `y`\n\nc[^1]\n", {}, "code text"},
    {"a bracket that no bracket after it closes is text",
     "b [a[^1]\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"one closed past a blank line is not certain", "b [a[^1]\n\nc]\n\n[^1]: x\n", {"![^1]: x"}, "unknown definition"},
    // pandoc reads a container's text on its own, and pairs brackets in
    // it alone.
    {"inside a container nothing outside it closes one",
     "> b [a[^1]\n\nc]\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"so in a list item", "- b [a[^1]\n\n  x\n\nc]\n\n[^1]: x\n", {"![^1]: x"}, "reference definition"},
    {"and in a note",
     "x[^2]\n\n[^2]: b [a[^1]\n\nc]\n\n[^1]: x\n",
     {"![^2]: b [a[^1]", "[^1]: x"},
     "reference definition text definition"},
    {"and in a table's cell",
     "| a | b |\n|---|---|\n| [x[^1] | y] |\n\n[^1]: x\n",
     {"![^1]: x"},
     "reference definition"},
    {"one that something inside it may close is not certain",
     "> b [a[^1]\n>\n> c]\n\n[^1]: x\n",
     {"![^1]: x"},
     "unknown definition"},
    // A line over dashes that leaves a code span open is a heading or a
    // table of one column to pandoc, as what follows decides.
    {"a heading over dashes that leaves a code span open", "a ```b[^1]\n-\n[^1]: x\n", {"![^1]: x"}, "unknown unknown"},
    // A TeX command's option goes on to the first "]", over blank lines
    // where pandoc reads the paragraph from the document itself: here it
    // takes the definition in.  Inside a quote it ends with the quote's
    // text, and the "[" is text.
    {"a TeX option left open takes the blocks after it",
     "a[^9]\n\nx\\emp[h: word\n\n[^9]: word\n",
     {"![^9]: word"},
     "reference unknown"},
    {"so does one after a blank", "a[^9]\n\nx \\emp [h: word\n\n[^9]: word\n", {"![^9]: word"}, "reference unknown"},
    {"a TeX option left open in a quote takes nothing after it",
     "> a[^9] x\\emp[h: word\n\n[^9]: word\n",
     {"![^9]: word"},
     "reference definition"},
    // What follows a block-level tag's close on its line starts a block,
    // such as a list, which takes in the indented lines after it.
    {"a list after a closing tag takes in what is indented after it",
     "<div>a</div>\n1. b\n\n    c [^1]\n\n[^1]: x\n",
     {"[^1]: x"},
     "unknown definition"},
};

std::string shown(const Reading &r) {
  std::string out;
  for (const LabelOccurrence &o : r.occurrences) out += std::string(out.empty() ? "" : " ") + seen_name(o.seen);
  return out;
}

TEST(PandocReader, ReadsAsPandocDoes) {
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(unsure_cases), std::end(unsure_cases));
  for (const Case &c : all) {
    Reading r = read(c.document);
    std::vector<std::string> spans;
    for (const Definition &d : r.definitions)
      spans.push_back((d.counts ? "!" : "") + std::string(c.document.substr(d.start, d.end - d.start)));
    EXPECT_EQ(spans, std::vector<std::string>(c.definitions.begin(), c.definitions.end())) << c.name;
    EXPECT_EQ(shown(r), c.seen) << c.name;
  }
}

// Each reference makes a note of its own, in the order of the text, as do
// inline notes.
// A note that a list item's lines take in stands in a container, and
// one at the margin after a blank line does not.
TEST(PandocReader, KnowsWhichNotesAListItemTakesIn) {
  Reading r = read("(@) \n[^1]: one\n\n[^2]: two\n");
  ASSERT_EQ(r.definitions.size(), 2u);
  EXPECT_TRUE(r.definitions[0].contained);
  EXPECT_FALSE(r.definitions[1].contained);
}

TEST(PandocReader, ListsEveryNoteInOrder) {
  Reading r = read("a[^1] ^[b] c[^1]\n\n[^1]: x\n", Notes::listed);
  ASSERT_EQ(r.notes.size(), 3u);
  EXPECT_EQ(r.notes[0].definition, 0u);
  EXPECT_EQ(r.notes[1].definition, std::string_view::npos);
  EXPECT_EQ(r.notes[2].definition, 0u);
}

// What makes pandoc read a label as code, text or unknown, and where it
// starts: each case's last label, in the construct that starts at the
// first `starts`.
struct CauseCase {
  std::string_view document, starts;
  Seen seen;
  Construct what;
};

const CauseCase cause_cases[] = {
    {"a `x [^1]`\n", "`x", Seen::code, Construct::code_span},
    {"a $x [^1]$\n", "$x", Seen::code, Construct::math},
    {"a $$\nx [^1]\n$$\n", "$$", Seen::code, Construct::display_math},
    {"a <span title=\"[^1]\">\n", "<span", Seen::code, Construct::html_tag},
    {"a <!-- x\n\n[^1] -->\n", "<!--", Seen::code, Construct::html_comment},
    {"a <pre>[^1]</pre>\n", "<pre>", Seen::code, Construct::verbatim_element},
    {"a \\emph{[^1]}\n", "\\emph", Seen::code, Construct::tex_command},
    {"a \\begin{x}[^1]\\end{x}\n", "\\begin", Seen::code, Construct::tex_environment},
    {"a [b](x[^1])\n", "(x", Seen::code, Construct::link_address},
    {"a [see @k, p. [^1]]\n", "[see", Seen::code, Construct::citation},
    {"a @k [p. 3[^1]]\n", "[p.", Seen::code, Construct::citation},
    {"a\n\n~~~\n[^1]\n~~~\n", "~~~", Seen::code, Construct::fenced_code},
    {"a\n\n    x [^1]\n", "    x", Seen::code, Construct::indented_code},
    {"<div class=\"x[^1]\">\n", "<div", Seen::code, Construct::html_block},
    {"[k]: /u\n[l]: /v[^1]\n", "[l]", Seen::code, Construct::link_definition},
    {"a[^1]\n\n[^1]: x\n[^2]: y [^1]\n", "[^2]", Seen::text, Construct::note},
    {"a [b\n\nc [^1]\n\nd]\n", "[b", Seen::unknown, Construct::open_bracket},
    {"> a <!-- b\n\nc [^1]\n\n-->\n", "<!--", Seen::unknown, Construct::open_comment},
    {"> a <span\n\nc=\"[^1]\" >\n", "<span", Seen::unknown, Construct::open_tag},
    {"| x | y |\n|---|---|\n| `c | [^1] |\nd`\n", "| `c", Seen::unknown, Construct::open_code_span},
    {"| x | y |\n|---|---|\n| <!--c | d |\n[^1]\n\n-->\n", "<!--", Seen::unknown, Construct::open_comment},
    {"a <div> - b\n[^1]\n", "<div", Seen::unknown, Construct::block_tag_in_line},
    {"| a | b |\n|---|---|\n| x |\\em|y [^1] |\n", "| x |", Seen::unknown, Construct::table},
    {"a `b\n=\nc `[^1]\n", "a `b", Seen::unknown, Construct::open_heading},
};

// Where pandoc splits a pipe table's row into cells: "^" under each pipe
// it splits at; null where the reader cannot tell.
const std::pair<std::string_view, const char *> row_cases[] = {
    {"| a | b |", "^   ^   ^"},
    {"| a \\| b |", "^        ^"},
    {"| `a|b` | c |", "^       ^   ^"},
    {"| $a|b$ | c |", "^       ^   ^"},
    {"| <!--|--> | c |", "^          ^   ^"},
    {"| <a title=\"|\"> | c |", "^               ^   ^"},
    {"| [a](b|c) |", "^      ^   ^"},
    {"| <pre>a|b</pre> |", nullptr},
    {"| \\em|b | c |", nullptr},
};

TEST(PandocReader, SplitsATableRowAsPandocDoes) {
  for (const auto &[row, marks] : row_cases) {
    std::vector<size_t> pipes;
    bool known = cell_pipes(row, &pipes);
    EXPECT_EQ(known, marks != nullptr) << row;
    if (!known || !marks) continue;
    std::string shown(pipes.empty() ? 0 : pipes.back() + 1, ' ');
    for (size_t p : pipes) shown[p] = '^';
    EXPECT_EQ(shown, marks) << row;
  }
}

// The open brackets, held as runs a step apart, against a plain list of
// them, over pushes and pops of every spacing.
TEST(PandocReader, OffsetRunsHoldWhatAListHolds) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    OffsetRuns runs;
    std::vector<size_t> list;
    size_t at = 0;
    for (int op = 0; op < 60; ++op) {
      if (!list.empty() && random() % 3 == 0) {
        runs.pop_back();
        list.pop_back();
      } else {
        at += 1 + random() % 3;
        runs.push_back(at);
        list.push_back(at);
      }
      std::vector<size_t> held;
      runs.for_each([&](size_t x) {
        held.push_back(x);
        return true;
      });
      ASSERT_EQ(held, list);
      ASSERT_EQ(runs.empty(), list.empty());
    }
  }
}

// Every field of what the blocks found, one line each, to compare reads.
std::string described(const Blocks &b) {
  std::ostringstream out;
  for (const Leaf &l : b.leaves) {
    out << "leaf " << l.in_note << l.metadata << l.heading << l.top << ' ' << l.closed_nowhere << ' ' << l.first_close
        << " [" << l.text.text << "]";
    // Where each byte stands, as a sum: the same offsets, or a slip.
    size_t sum = 0;
    for (size_t i = 0; i < l.text.at.size(); ++i) sum += l.text.at[i] * (i + 1);
    out << ' ' << l.text.at.front() << ' ' << sum << '\n';
  }
  for (const Region &r : b.code) out << "code " << r.from << ' ' << r.to << ' ' << text_of(r.what) << '\n';
  for (const Definition &d : b.definitions)
    out << "definition " << d.at << ' ' << d.start << ' ' << d.end << ' ' << d.contained << '\n';
  for (auto [from, to] : b.by_columns) out << "by columns " << from << ' ' << to << '\n';
  for (auto [from, to] : b.pipe_tables) out << "pipe table " << from << ' ' << to << '\n';
  for (const Region &r : b.unsure)
    out << "unsure " << r.from << ' ' << r.to << ' ' << text_of(r.what) << ' ' << r.cause_at << '\n';
  return out.str();
}

// Every field of a reading, one line each.
std::string described(const Reading &r) {
  std::ostringstream out;
  for (const Definition &d : r.definitions)
    out << "definition " << d.label << ' ' << d.at << ' ' << d.start << ' ' << d.end << ' ' << d.counts << d.contained
        << '\n';
  for (const LabelOccurrence &o : r.occurrences)
    out << o.at << ' ' << o.end << ' ' << seen_name(o.seen) << ' ' << o.in_identifier << ' ' << text_of(o.cause().what)
        << ' ' << o.cause().at << '\n';
  for (const NoteMark &n : r.notes) out << "note " << n.at << ' ' << n.definition << ' ' << n.metadata << '\n';
  for (auto [from, to] : r.by_columns) out << "by columns " << from << ' ' << to << '\n';
  for (const Region &u : r.unsure) out << "unsure " << u.from << ' ' << u.to << ' ' << text_of(u.what) << '\n';
  for (auto [from, to] : r.unused_keys) out << "unused key " << from << ' ' << to << '\n';
  for (auto [from, to] : r.pipe_tables) out << "pipe table " << from << ' ' << to << '\n';
  out << "first bracket closed nowhere " << r.first_bracket_closed_nowhere << '\n';
  return out.str();
}

// However the document is cut into stretches, the reads together find
// what one read from the start finds: with as many stretches as lines,
// one starts at every line that may start one.  So does a reading whose
// leaves are read in runs side by side.
TEST(PandocReader, ReadsAlikeInStretches) {
  auto docs = stretch_test_documents();
  for (const Case &c : cases) docs.emplace_back(c.name, std::string(c.document));
  expect_alike_in_stretches(
      docs, [](const std::string &doc, auto &, size_t pieces) { return described(read_blocks(doc, pieces)); },
      [](const std::string &doc, auto &starts, size_t pieces) {
        return described(read(doc, starts, pieces, Notes::listed));
      });
}

TEST(PandocReader, NamesWhatHoldsALabel) {
  for (const CauseCase &c : cause_cases) {
    SCOPED_TRACE(c.document);
    Reading r = read(c.document);
    ASSERT_FALSE(r.occurrences.empty());
    const LabelOccurrence &o = r.occurrences.back();
    EXPECT_EQ(seen_name(o.seen), std::string(seen_name(c.seen)));
    EXPECT_EQ(text_of(o.cause().what), std::string(text_of(c.what)));
    EXPECT_EQ(o.cause().at, c.document.find(c.starts));
  }
}

}  // namespace
}  // namespace pandoc
}  // namespace markdown
