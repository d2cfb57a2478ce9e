// --warn: a table of documents with their exact warning lines.
#include <gtest/gtest.h>

#include <string>

#include "warning_table.h"

using namespace std::string_literals;

namespace {

// A line long enough for the scan to pass over it in one step.
#define LONG "A line of prose that is long enough to be passed over whole.\n"

const WarningCase cases[] = {
    {"none_for_a_document_in_order", "a [1] b [2]\n@footnote:\n[1] x\n[2] y\n", ""},
    {"none_without_citations", "plain text\n", ""},
    {"citation_without_note_once_at_first_citation", "a [7] b [07] c [7]\n\nd [8]\n@footnote:\n[8] y\n",
     "1:3: warning: citation [7] has no note\n"},
    {"citations_without_any_note_section", "[1] and [22]\n",
     "1:1: warning: citation [1] has no note\n"
     "1:9: warning: citation [22] has no note\n"},
    {"note_never_cited", "a [1]\n@footnote:\n[1] x\n[9] nine\n",
     "4:1: warning: note [9] is not cited in the text; it is listed under [0]\n"},
    {"note_given_twice_names_the_first", "a [3]\n@footnote:\n[3] first\n\n[003] second\n",
     "5:1: warning: note [003] is given again; it was first given on line 3\n"
     "3:1: note: first given here\n"},
    {"tokens_in_the_note_section_that_begin_no_note",
     "a [1] [2]\n@footnote:\n[1] see [2]\n  [2] indented\nx [1]\n[2] y\n",
     "3:9: warning: [2] in the note section is not renumbered; it keeps its old number\n"
     "4:3: warning: [2] in the note section is not renumbered; it keeps its old number\n"
     "5:3: warning: [1] in the note section is not renumbered; it keeps its old number\n"},
    {"second_token_of_a_note_line", "[1] [2]\n@footnote:\n[1][2] x\n[2] y\n",
     "3:4: warning: [2] in the note section is not renumbered; it keeps its old number\n"},
    {"near_markers",
     "[1]\n@footnote:\r\n @footnote:\n@footnote:\t\n@Footnote:\n\xef\xbb\xbf@footnote:\n"
     "@FOOTNOTE: \r\n@footnote:\n[1] x\n",
     "2:1: warning: this line is not the marker line \"@footnote:\": it has a carriage return before its newline\n"
     "3:1: warning: this line is not the marker line \"@footnote:\": it has blanks or tabs around it\n"
     "4:1: warning: this line is not the marker line \"@footnote:\": it has blanks or tabs around it\n"
     "5:1: warning: this line is not the marker line \"@footnote:\": it has letters in another case\n"
     "6:1: warning: this line is not the marker line \"@footnote:\": it has a byte-order mark before it\n"
     "7:1: warning: this line is not the marker line \"@footnote:\": it has blanks or tabs around it, "
     "a carriage return before its newline and letters in another case\n"},
    {"not_near_markers", "@footnote:x\n@foot\n @footnote:\r\r\n@footnotes:\n[1]\n",
     "5:1: warning: citation [1] has no note\n"},
    {"near_marker_after_the_marker_is_text", "[1]\n@footnote:\n[1] x\n@footnote:\r\n", ""},
    {"long_numbers_everywhere",
     "[" + std::string(20, '4') + "]\n@footnote:\n[" + std::string(20, '5') + "] x [" + std::string(20, '4') + "]\n",
     "1:1: warning: citation [44444444444444444444] has no note\n"
     "3:1: warning: note [55555555555555555555] is not cited in the text; it is listed under [0]\n"
     "3:26: warning: [44444444444444444444] in the note section is not renumbered; it keeps its old number\n"},
    {"columns_are_bytes_and_lines_count_every_newline", "\xc3\xa9\xc3\xa9 " + std::string(40, 'x') + " [5]\n\n\0\n[6]"s,
     "1:47: warning: citation [5] has no note\n"
     "4:1: warning: citation [6] has no note\n"},
    {"warnings_come_in_order_of_line_and_column", "[2] [1]\n@footnote:\n[2] b\n[1] a [3]\n[9]\n[1] again\n",
     "4:7: warning: [3] in the note section is not renumbered; it keeps its old number\n"
     "5:1: warning: note [9] is not cited in the text; it is listed under [0]\n"
     "6:1: warning: note [1] is given again; it was first given on line 4\n"
     "4:1: note: first given here\n"},
    // Long lines are passed over several at a time: what warns after
    // them still names its line and column.
    {"positions_after_lines_passed_over",
     LONG LONG "x [4] and [5]\n" LONG LONG " @footnote:\n" LONG "@footnote:\n" LONG LONG "[4] four\n" LONG
               "y [5] stray\n" LONG "[6] six\n",
     "3:11: warning: citation [5] has no note\n"
     "6:1: warning: this line is not the marker line \"@footnote:\": it has blanks or tabs around it\n"
     "13:3: warning: [5] in the note section is not renumbered; it keeps its old number\n"
     "15:1: warning: note [6] is not cited in the text; it is listed under [0]\n"},
};

class Warnings : public testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, AreExactAndLeaveTheOutputAlone) { expect_exact_warnings(GetParam(), {}); }

INSTANTIATE_TEST_SUITE_P(Table, Warnings, testing::ValuesIn(cases), case_name);

}  // namespace
