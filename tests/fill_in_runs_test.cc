// Runs side by side: fill_in_runs() joins what each run finds, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fill_in_runs.h"

namespace {

// Run p fills filled[p] of its room[p] slots, each with "p.k".
std::vector<std::string> filled_runs(std::vector<std::string> out, const std::vector<size_t> &room,
                                     const std::vector<size_t> &filled) {
  fill_in_runs(
      out, room.size(), [&](size_t p) { return room[p]; },
      [&](size_t p, Slots<std::string> &slots) {
        for (size_t k = 0; k < filled[p]; ++k) slots.push_back(std::to_string(p) + "." + std::to_string(k));
      });
  return out;
}

TEST(FillInRuns, JoinsTheRunsInOrderAfterWhatWasThere) {
  struct Case {
    std::vector<size_t> room, filled;
    std::vector<std::string> want;
  } cases[] = {
      {{2, 3, 1}, {2, 3, 1}, {"old", "0.0", "0.1", "1.0", "1.1", "1.2", "2.0"}},
      {{3, 3, 3}, {1, 0, 2}, {"old", "0.0", "2.0", "2.1"}},
      {{0, 4, 0}, {0, 1, 0}, {"old", "1.0"}},
      {{5}, {0}, {"old"}},
      {{}, {}, {"old"}},
  };
  for (const Case &c : cases) EXPECT_EQ(filled_runs({"old"}, c.room, c.filled), c.want);
}

TEST(FillInRuns, WhatARunFindsPastItsRoomComesInItsPlace) {
  EXPECT_EQ(filled_runs({"old"}, {1, 0, 2}, {3, 1, 2}),
            (std::vector<std::string>{"old", "0.0", "0.1", "0.2", "1.0", "2.0", "2.1"}));
  EXPECT_EQ(filled_runs({}, {0}, {2}), (std::vector<std::string>{"0.0", "0.1"}));
}

}  // namespace
