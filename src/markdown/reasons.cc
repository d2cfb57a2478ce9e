#include "markdown/reasons.h"

#include <cstddef>

namespace markdown {

namespace {

constexpr Reach occurrence = Reach::occurrence, construct = Reach::construct, label = Reach::label,
                group = Reach::group, document = Reach::document;

constexpr ReasonInfo table[] = {
    {Reason::none, "", occurrence, left_alone},
    {Reason::tab_on_line, "a tab follows it on its line, and pandoc expands tabs by their column", occurrence,
     left_alone},
    {Reason::spaced_label, "it is written with blanks inside its brackets, which cmark-gfm ignores", occurrence,
     left_alone},
    {Reason::followed_by_bracket, "it is followed directly by ( or [", occurrence, left_alone},
    {Reason::colon_at_line_start, "it starts a line and is followed directly by a colon", occurrence, left_alone},
    {Reason::after_bang_or_caret, "it follows ! or ^", occurrence, left_alone},
    {Reason::in_url, "it stands in what may be read as a URL or an address", occurrence, left_alone},
    {Reason::inside_brackets, "it stands inside brackets, as in the text of a link", occurrence, left_alone},
    {Reason::inside_angles, "it stands inside <...>, raw HTML or an autolink", occurrence, left_alone},
    {Reason::tick_in_tag, "it follows a backtick inside <...>, which one renderer reads as a tag", occurrence,
     left_alone},
    {Reason::in_math, "it stands in what pandoc reads as TeX math", occurrence, left_alone},
    {Reason::math_and_code, "it stands in a paragraph where TeX math and code spans may pair apart", occurrence,
     left_alone},
    {Reason::escaped_tick, "it stands in a paragraph with a backtick that is escaped or does not close", occurrence,
     left_alone},
    {Reason::span_cut_apart, "it stands near a code span that a block quote, a list or a table may cut apart",
     occurrence, left_alone},
    {Reason::span_over_lines, "it stands in a code span over more than one line", occurrence, left_alone},
    {Reason::in_destination, "it stands in a link destination", occurrence, left_alone},
    {Reason::in_info_string, "it stands in a fence's info string, which pandoc may read as text", occurrence,
     left_alone},
    {Reason::heading, "it stands in a heading", construct, left_alone},
    {Reason::html_block, "it stands in an HTML block", construct, left_alone},
    {Reason::raw_html, "it stands in raw HTML", construct, left_alone},
    {Reason::raw_html_verbatim, "it stands in raw HTML that pandoc reads verbatim", construct, left_alone},
    {Reason::html_comment_apart, "it stands in an HTML comment that the renderers read apart", construct, left_alone},
    {Reason::definition_text, "it stands in the text of a definition", construct, left_alone},
    {Reason::lazy_line, "it stands in a lazy line of a definition", construct, left_alone},
    {Reason::link_definition, "it stands in a link reference definition", construct, left_alone},
    {Reason::list_term, "it stands in what pandoc reads as a definition list's term", construct, left_alone},
    {Reason::yaml, "it stands in what pandoc may read as a YAML metadata block", construct, left_alone},
    {Reason::tex_command_line, "it stands on a line with a TeX command, which pandoc reads as raw TeX", construct,
     left_alone},
    {Reason::tex_argument_open, "it follows a TeX command whose argument goes on past its line", construct, left_alone},
    {Reason::positional_table, "it stands in a table that pandoc reads by the columns of its text", construct,
     left_alone},
    {Reason::maybe_positional_table, "it may stand in a table that pandoc reads by the columns of its text", construct,
     left_alone},
    {Reason::pipe_table_width, "it stands in a pipe table whose width pandoc's layout depends on", construct,
     left_alone},
    {Reason::indented_after_table, "it stands on an indented line right after a table", construct, left_alone},
    {Reason::indented_code, "it stands on a line indented by 4 or more columns after a blank line", construct,
     left_alone},
    {Reason::container_indented_code, "it stands in indented code in a block quote or a list item", construct,
     left_alone},
    {Reason::container_definition_text, "it stands in a definition in a block quote or a list item", construct,
     left_alone},
    {Reason::after_empty_definition, "it follows a definition with no text on its line, which pandoc reads on into",
     construct, left_alone},
    {Reason::after_interrupting_definition, "it follows a definition that comes right after a paragraph line",
     construct, left_alone},
    {Reason::unclosed_fence, "it stands in a fence that never closes", construct, left_alone},
    {Reason::container_definition, "its definition stands in a block quote or a list item", label, left_alone},
    {Reason::interrupting_definition, "its definition does not come after a blank line or another definition", label,
     left_alone},
    {Reason::definition_line_underlined, "its definition line is followed by an underline or a delimiter row", label,
     left_alone},
    {Reason::unclosed_bracket, "it comes after a bracket [ that does not close in its paragraph", document, left_alone},
    {Reason::unclosed_angle, "it comes after a < that does not close in its paragraph", document, left_alone},
    {Reason::heading_angle, "it comes after a < that a heading does not close", document, left_alone},
    {Reason::long_inline_note, "it comes after an inline note ^[...] that does not end on its line", document,
     left_alone},
    {Reason::tex_environment, "it comes after a TeX environment, which pandoc reads as raw TeX", document, left_alone},
    {Reason::fence_after_paragraph,
     "it comes after a fence right after a paragraph line, which pandoc may read as text", document, left_alone},
    {Reason::fence_in_list_item,
     "it comes after a fence that opens in a list item and does not close at its own indent", document, left_alone},
    {Reason::fence_in_container, "it comes after a fence that opens in a block quote or a list item", document,
     left_alone},
    {Reason::fence_read_apart, "it comes after a fence whose reading the renderers may not share", document,
     left_alone},
    {Reason::lone_carriage_return,
     "the document has a carriage return without a newline, a line end for one renderer only", document, left_alone},
    {Reason::label_over_line_end,
     "a label in the document goes on over a line end, which cmark-gfm reads in ways of its own", document, left_alone},
    {Reason::indented_definition, "a definition in it is indented", group, unsorted},
    {Reason::indented_after_lazy, "a definition in it goes on over an indented line after a lazy one", group, unsorted},
    {Reason::line_read_apart, "a definition in it has a line that the renderers may read apart", group, unsorted},
    {Reason::empty_definition, "a definition in it has no text on its line", group, unsorted},
    {Reason::holds_reference, "a definition in it holds a reference", group, unsorted},
    {Reason::holds_fence, "a definition in it holds a fence", group, unsorted},
    {Reason::holds_html, "a definition in it holds raw HTML", group, unsorted},
    {Reason::label_left_alone_inside, "a label in it is left alone for what stands in its definition", group, unsorted},
};

static_assert(sizeof table / sizeof table[0] == static_cast<size_t>(Reason::count_), "a reason without its entry");

constexpr bool in_order() {
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i)
    if (static_cast<size_t>(table[i].reason) != i) return false;
  return true;
}
static_assert(in_order(), "the table is indexed by reason");

}  // namespace

const ReasonInfo &info(Reason why) { return table[static_cast<size_t>(why)]; }

}  // namespace markdown
