// The table of cases: input bytes, the exact output bytes, the exit status.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

using namespace std::string_literals;

namespace {

struct Case {
  const char *name;
  std::string input;
  std::string output;
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

// Ordinary text is scanned in runs of 16 bytes; these put tokens, markers
// and line ends right at the edges of a run.
const std::string run = repeat('a', 16);

const Case cases[] = {
    {"empty", "", ""},
    {"plain_text_without_final_newline", "plain text\nno newline", "plain text\nno newline"},
    {"overview_example", "Text cites [3] and [1].\nMore [3].\n@footnote:\n[1] First note.\n[3] Third note.\n",
     "Text cites [1] and [2].\nMore [1].\n@footnote:\n[1] Third note.\n[2] First note.\n"},
    {"repeated_citation_keeps_first_number", "[5] [5] [2] [5]", "[1] [1] [2] [1]"},
    {"token_at_start_of_input", "[9]x", "[1]x"},
    {"not_tokens_are_copied", "[] [a] [ 1] [-1] [+1] [1a] [1\n2] [1 ] x[12",
     "[] [a] [ 1] [-1] [+1] [1a] [1\n2] [1 ] x[12"},
    {"adjacent_and_nested_tokens", "[3][4] [[5]] [6 [[7]", "[1][2] [[3]] [6 [[4]"},
    {"broken_token_then_token", "[12[3]", "[12[1]"},
    {"leading_zeros_are_one_number", "[007] [7] [0] [00] [000]", "[1] [1] [2] [2] [2]"},
    {"numbers_are_exact_at_any_length",
     "[4294967297] [1] [123456789012345678901234567890] "
     "[123456789012345678901234567891] [000123456789012345678901234567890] "
     "[18446744073709551617] [1]",
     "[1] [2] [3] [4] [3] [5] [2]"},
    {"nul_bytes_in_body", "a\0b\0\n\0"s, "a\0b\0\n\0"s},
    {"nul_breaks_a_token", "[1\0] [1]"s, "[1\0] [1]"s},
    {"high_bytes_pass", "caf\xc3\xa9 [4] \xff\x80\n", "caf\xc3\xa9 [1] \xff\x80\n"},

    {"marker_with_blank_before", " @footnote:\n[4] x\n", " @footnote:\n[1] x\n"},
    {"marker_with_blank_after", "@footnote: \n[4] x\n", "@footnote: \n[1] x\n"},
    {"marker_with_text_after", "@footnote:x\n[4] x\n", "@footnote:x\n[1] x\n"},
    {"marker_in_other_case", "@Footnote:\n[4] x\n", "@Footnote:\n[1] x\n"},
    {"marker_with_cr_lf", "[7] a\n@footnote:\r\n[7] b\n", "[1] a\n@footnote:\r\n[1] b\n"},
    {"marker_without_newline", "[7]\n@footnote:", "[1]\n@footnote:"},
    {"marker_after_byte_order_mark", "\xef\xbb\xbf@footnote:\n[4] x\n", "\xef\xbb\xbf@footnote:\n[1] x\n"},
    {"marker_after_nul", "\0@footnote:\n[4]\n"s, "\0@footnote:\n[1]\n"s},
    {"marker_with_nul_before_newline", "@footnote:\0\n[4]"s, "@footnote:\0\n[1]"s},
    {"marker_mid_line", "x @footnote:\n[4]\n", "x @footnote:\n[1]\n"},

    {"marker_on_first_line_files_all_under_zero", "@footnote:\n[1] a\n[2] b\n", "@footnote:\n[0] a\n[0] b\n"},
    {"notes_listed_by_new_number", "[12] then [7]\n@footnote:\n[7] seven\n[12] twelve\n",
     "[1] then [2]\n@footnote:\n[1] twelve\n[2] seven\n"},
    {"other_lines_stay_in_place", "[1]\n@footnote:\n\nintro\n[1] one\n\noutro\n",
     "[1]\n@footnote:\n\nintro\n\noutro\n[1] one\n"},
    {"only_a_token_at_line_start_is_a_note", "[1]\n@footnote:\n [1] x\ny [1]\n[1] has [2] inside\n",
     "[1]\n@footnote:\n [1] x\ny [1]\n[1] has [2] inside\n"},
    {"second_token_belongs_to_the_text", "[1] [2]\n@footnote:\n[2][1]text\n", "[1] [2]\n@footnote:\n[2][1]text\n"},
    {"uncited_notes_all_kept_under_zero_first", "[0] [5]\n@footnote:\n[9] nine\n[5] five\n[0] zero\n[8] eight\n",
     "[1] [2]\n@footnote:\n[0] nine\n[0] eight\n[1] zero\n[2] five\n"},
    {"same_note_twice_both_kept", "[3]\n@footnote:\n[3] first\n[03] second\n",
     "[1]\n@footnote:\n[1] first\n[1] second\n"},
    {"note_of_token_alone", "[3]\n@footnote:\n[3]\n", "[1]\n@footnote:\n[1]\n"},
    {"last_note_without_newline", "[3]\n@footnote:\n[3] end", "[1]\n@footnote:\n[1] end\n"},
    {"last_note_empty_without_newline", "[3]\n@footnote:\n[3]", "[1]\n@footnote:\n[1]\n"},
    {"listing_starts_a_line", "[3]\n@footnote:\n[3] a\ntrailer", "[1]\n@footnote:\ntrailer\n[1] a\n"},
    {"no_notes_adds_nothing", "[3]\n@footnote:\ntrailer", "[1]\n@footnote:\ntrailer"},
    {"marker_alone", "@footnote:\n", "@footnote:\n"},
    {"nul_in_note_text", "[1]\n@footnote:\n[1]a\0b\n[1]\0\n[1]\0"s, "[1]\n@footnote:\n[1]a\0b\n[1]\0\n[1]\0\n"s},
    {"nul_lines_in_note_section_are_copied", "[1]\n@footnote:\n\0[1] x\n[1\0] y\n"s,
     "[1]\n@footnote:\n\0[1] x\n[1\0] y\n"s},
    {"cr_and_high_bytes_in_note", "[1]\n@footnote:\n[1] caf\xc3\xa9\r\n", "[1]\n@footnote:\n[1] caf\xc3\xa9\r\n"},
    {"second_marker_is_text", "[1]\n@footnote:\n@footnote:\n[1] a\n", "[1]\n@footnote:\n@footnote:\n[1] a\n"},
    {"listing_order_is_numeric",
     "[a][b][c][d][e][f][g][h][i][j]\n"
     "[10][20][30][40][50][60][70][80][90][99]\n@footnote:\n[99] j\n[20] b\n[10] a\n",
     "[a][b][c][d][e][f][g][h][i][j]\n"
     "[1][2][3][4][5][6][7][8][9][10]\n@footnote:\n[1] a\n[2] b\n[10] j\n"},
    {"huge_note_number_matches_its_citation",
     "x [" + repeat('7', 5000) + "] y [1]\n@footnote:\n[1] one\n[" + repeat('7', 5000) + "] big\n",
     "x [1] y [2]\n@footnote:\n[1] big\n[2] one\n"},

    // Numbers past 16 digits are gathered piece by piece.
    {"long_numbers_at_the_16_digit_edge",
     "[" + repeat('1', 16) + "] [" + repeat('1', 17) + "] [0" + repeat('1', 16) + "] [" + repeat('1', 15) + "]",
     "[1] [2] [1] [3]"},
    {"broken_long_number_then_token_and_marker",
     "[" + repeat('2', 20) + "[3] [" + repeat('2', 20) + "\n@footnote:\n[3] c\n",
     "[" + repeat('2', 20) + "[1] [" + repeat('2', 20) + "\n@footnote:\n[1] c\n"},
    {"long_number_at_end_of_input", "[" + repeat('4', 40), "[" + repeat('4', 40)},
    {"long_numbers_in_note_section",
     "[" + repeat('5', 17) + "]\n@footnote:\n[" + repeat('5', 17) + "]five\ny [" + repeat('7', 20) + "]\n[" +
         repeat('6', 20) + "x\n[" + repeat('6', 20),
     "[1]\n@footnote:\ny [" + repeat('7', 20) + "]\n[" + repeat('6', 20) + "x\n[" + repeat('6', 20) + "\n[1]five\n"},
    {"long_body_line_with_token", run + run + "[5]" + run + "\n", run + run + "[1]" + run + "\n"},
    {"marker_after_a_full_run", "[2]" + run + "\n@footnote:\n[2] x\n", "[1]" + run + "\n@footnote:\n[1] x\n"},
    {"bracket_right_after_a_full_run_in_notes", "[2]\n@footnote:\n" + run + "[2] x\n[2] y\n",
     "[1]\n@footnote:\n" + run + "[2] x\n[1] y\n"},
    {"note_text_at_run_edges", "[1][2][3]\n@footnote:\n[1]" + run + "\n[2]" + run + "b\n[3]" + run + run,
     "[1][2][3]\n@footnote:\n[1]" + run + "\n[2]" + run + "b\n[3]" + run + run + "\n"},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Filter : public testing::TestWithParam<Case> {};

TEST_P(Filter, WritesExactBytes) {
  const Case &c = GetParam();
  Outcome r = run_input(c.input);
  EXPECT_EQ(r.out, c.output);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Filter, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &test) { return test.param.name; });

}  // namespace
