// Why a label keeps its digits, or a group of definitions its order: each
// reason is a value of its own, with its text and what it reaches.
#pragma once

#include <cstdint>

namespace markdown {

// Each is named in reasons.def, grouped by how far it reaches.
enum class Reason : uint8_t {
#define REASON(name, reach, warning, text) name,
#include "markdown/reasons.def"
#undef REASON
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
