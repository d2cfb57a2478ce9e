// Occurrences held packed at their label starts, or in full: whichever
// way each is held, the list gives back what was added, in the order of
// the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/packed_occurrences.h"

namespace markdown {
namespace {

struct Item {
  size_t at;
  unsigned value;
};

// Packs values from 1 to 999; 0 and the larger ones are held in full.
struct SmallValues {
  uint32_t pack(const Item &i) const { return i.value > 0 && i.value < 1000 ? i.value : 0; }
  Item unpack(uint32_t code, size_t at) const { return {at, code}; }
};
using Items = PackedOccurrences<Item, SmallValues>;

std::vector<std::string> listed(const Items &items) {
  std::vector<std::string> out;
  for (const Item &i : items) out.push_back(std::to_string(i.at) + ":" + std::to_string(i.value));
  return out;
}

const std::vector<size_t> starts = {10, 20, 30, 40, 50};

// Each run adds its items in turn.
Items added(const std::vector<std::vector<Item>> &runs) {
  Items items(starts, SmallValues());
  std::vector<Items::Adder> adders(runs.size(), Items::Adder(items));
  for (size_t r = 0; r < runs.size(); ++r)
    for (const Item &i : runs[r]) adders[r].push_back(i);
  items.take(adders);
  return items;
}

TEST(PackedOccurrences, GivesBackWhatWasAddedInTheOrderOfTheText) {
  struct Case {
    const char *name;
    std::vector<std::vector<Item>> runs;
    std::vector<std::string> want;
  } cases[] = {
      {"packed and not", {{{10, 1}, {20, 5000}, {30, 3}}}, {"10:1", "20:5000", "30:3"}},
      {"between the starts", {{{5, 7}, {10, 1}, {15, 2}, {50, 4}, {60, 9}}}, {"5:7", "10:1", "15:2", "50:4", "60:9"}},
      {"two runs", {{{10, 1}, {20, 0}}, {{30, 3}, {35, 1}, {40, 4}}}, {"10:1", "20:0", "30:3", "35:1", "40:4"}},
      {"two at one start", {{{20, 1}, {20, 2}, {30, 3}}}, {"20:1", "20:2", "30:3"}},
      {"two at one start, the first held in full", {{{20, 5000}, {20, 2}}}, {"20:5000", "20:2"}},
      {"out of order", {{{40, 4}, {10, 1}, {30, 5000}, {20, 2}}}, {"10:1", "20:2", "30:5000", "40:4"}},
      {"none", {{}, {}}, {}},
  };
  for (const Case &c : cases) {
    Items items = added(c.runs);
    EXPECT_EQ(listed(items), c.want) << c.name;
    EXPECT_EQ(items.size(), c.want.size()) << c.name;
    if (!c.want.empty()) {
      Item last = items.back();
      EXPECT_EQ(std::to_string(last.at) + ":" + std::to_string(last.value), c.want.back()) << c.name;
    }
  }
}

TEST(PackedOccurrences, CountsAndFindsFromAPlace) {
  Items items = added({{{5, 7}, {10, 1}, {20, 5000}, {20, 2}, {30, 3}, {45, 0}, {50, 4}}});
  EXPECT_EQ(items.count(0, SIZE_MAX), 7u);
  EXPECT_EQ(items.count(10, 30), 3u);
  EXPECT_EQ(items.count(21, 50), 2u);
  EXPECT_EQ(items.count(51, SIZE_MAX), 0u);
  auto it = items.from(20);
  EXPECT_EQ(it.at(), 20u);
  EXPECT_EQ((*it).value, 5000u);
  ++it;
  EXPECT_EQ((*it).value, 2u);
  EXPECT_EQ(items.from(46).at(), 50u);
  EXPECT_TRUE(items.from(51) == items.end());
}

TEST(PackedOccurrences, OneAddedAtAPlaceAfterAnotherComesAfterIt) {
  Items items(starts, SmallValues());
  std::vector<Items::Adder> first(1, Items::Adder(items));
  first[0].push_back({20, 5000});
  items.take(first);
  std::vector<Items::Adder> second(1, Items::Adder(items));
  second[0].push_back({10, 1});
  second[0].push_back({20, 2});
  second[0].push_back({30, 3});
  items.take(second);
  EXPECT_EQ(listed(items), (std::vector<std::string>{"10:1", "20:5000", "20:2", "30:3"}));
}

TEST(PackedOccurrences, KeepsWhatAnUpdateChangesInItsPlace) {
  Items items = added({{{10, 1}, {20, 2}, {20, 3}, {30, 3000}, {40, 4}}});
  std::vector<size_t> seen;
  // Values of 2 and 4 grow past what packs; 3000 comes back into range.
  items.update([&](Item &i) {
    seen.push_back(i.at);
    if (i.value == 2 || i.value == 4) i.value += 5000;
    if (i.value == 3000) i.value = 30;
  });
  EXPECT_EQ(seen, (std::vector<size_t>{10, 20, 20, 30, 40}));
  EXPECT_EQ(listed(items), (std::vector<std::string>{"10:1", "20:5002", "20:3", "30:30", "40:5004"}));
  EXPECT_EQ(items.size(), 5u);
}

}  // namespace
}  // namespace markdown
