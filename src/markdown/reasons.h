// Why a label keeps its digits, or a group of definitions its order: each
// reason is a value of its own, with its text and what it reaches.
#pragma once

#include <cstdint>

namespace markdown {

enum class Reason : uint8_t {
  none,
  // One occurrence of a label, for what stands around it.
  tab_on_line,
  spaced_label,
  followed_by_bracket,
  colon_at_line_start,
  after_bang_or_caret,
  in_url,
  inside_brackets,
  inside_angles,
  tick_in_tag,
  in_math,
  math_and_code,
  escaped_tick,
  span_cut_apart,
  span_over_lines,
  in_destination,
  in_info_string,
  // A construct, and every label in it.
  heading,
  html_block,
  raw_html,
  raw_html_verbatim,
  html_comment_apart,
  definition_text,
  lazy_line,
  link_definition,
  list_term,
  yaml,
  tex_command_line,
  tex_argument_open,
  positional_table,
  maybe_positional_table,
  pipe_table_width,
  indented_after_table,
  indented_code,
  container_indented_code,
  container_definition_text,
  after_empty_definition,
  after_interrupting_definition,
  unclosed_fence,
  // A definition, and so its label.
  container_definition,
  interrupting_definition,
  definition_line_underlined,
  // What follows, to the end of the document.
  unclosed_bracket,
  unclosed_angle,
  heading_angle,
  long_inline_note,
  tex_environment,
  fence_after_paragraph,
  fence_in_list_item,
  fence_in_container,
  fence_read_apart,
  lone_carriage_return,
  label_over_line_end,
  // A group of definitions, which keeps its order.
  indented_definition,
  indented_after_lazy,
  line_read_apart,
  empty_definition,
  holds_reference,
  holds_fence,
  holds_html,
  label_left_alone_inside,
  count_
};

// How far a reason reaches.
enum class Reach : uint8_t { occurrence, construct, label, group, document };

// The kinds of warning, each capped on its own.
enum WarningKind : unsigned { undefined_reference, unreferenced, defined_again, left_alone, unsorted };

struct ReasonInfo {
  Reason reason;
  char text[100];  // as the warning gives it; held in place, so the table needs no relocation
  Reach reach;
  WarningKind warning;
};

const ReasonInfo &info(Reason why);
inline const char *text_of(Reason why) { return info(why).text; }

}  // namespace markdown
