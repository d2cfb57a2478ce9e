// Running out of memory while the two readings are taken side by side:
// they are taken again one after the other, with the same result.  This
// test replaces operator new, so it is a program of its own: one chosen
// allocation of one chosen thread fails as the program's handler sees it,
// and the handler throws only where the reading asks it to.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "markdown/joint_reading.h"
#include "markdown/label_starts.h"
#include "report.h"

namespace {

enum class Victim { none, test_thread, other_thread };

std::atomic<Victim> victim{Victim::none};
std::atomic<long> countdown{0};  // of the victim's allocations before one fails
std::atomic<long> failed{0};
std::thread::id test_thread;

bool fails_now() {
  Victim v = victim.load();
  if (v == Victim::none) return false;
  if ((std::this_thread::get_id() == test_thread) != (v == Victim::test_thread)) return false;
  if (countdown.fetch_sub(1) != 0) return false;
  ++failed;
  return true;
}

}  // namespace

// As the standard one does: on failure, the new handler, which may throw.
void *operator new(size_t size) {
  for (;;) {
    void *p = fails_now() ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (p) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
// gcc takes the free() of what this operator new returns for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

// Under AddressSanitizer, what the libraries' own operator new returned
// may come back through this free(), and the reverse.
extern "C" const char *__asan_default_options() { return "alloc_dealloc_mismatch=0"; }

namespace markdown {
namespace {

// Labels of every kind the readers tell apart, so that each reading
// allocates throughout.
std::string document() {
  std::string text, notes;
  for (int n = 400; n >= 1; --n) {
    std::string label = "[^" + std::to_string(n) + "]";
    text += "Para " + label + " and `code " + label + "` and $m$ [link](/u) *em*.\n\n";
    if (n % 7 == 0) text += "> quoted " + label + "\n>\n> - item " + label + "\n\n";
    if (n % 11 == 0) text += "| a | b |\n|---|---|\n| " + label + " | x |\n\n";
    notes += label + ": note " + std::to_string(n) + "\n    more\n";
  }
  // Past the size from which the readings are taken side by side.
  while (text.size() < 2 * JointReading::side_by_side_from) text += "Words of a paragraph, and more of them.\n\n";
  return text + "\n" + notes;
}

std::string summary(const JointReading &r) {
  std::string out;
  for (const JointOccurrence &o : r.occurrences())
    out += std::to_string(o.at) + ":" + std::to_string(static_cast<int>(o.fate())) + " ";
  for (const JointReading::DefinitionLines &d : r.definitions()) out += std::to_string(d.at) + (d.agreed ? "a " : "d ");
  return out;
}

TEST(ReadingMemory, ReadsAgainOneAfterTheOtherWhenMemoryRunsOut) {
  test_thread = std::this_thread::get_id();
  std::set_new_handler(out_of_memory);
  const std::string doc = document();
  const std::vector<size_t> starts = find_label_starts(doc);
  const std::string expected = summary(JointReading(doc, starts));
  ASSERT_NE(expected.find(":0 "), std::string::npos) << "some label must be renamed";
  for (Victim v : {Victim::test_thread, Victim::other_thread}) {
    // What the thread allocates in a whole reading, with none failing.
    const long enough = 1L << 40;
    countdown = enough;
    victim = v;
    JointReading counted(doc, starts);
    victim = Victim::none;
    const long made = enough - countdown;
    ASSERT_GT(made, 100);
    for (long nth : {0L, made / 3, 2 * made / 3, made - 1}) {
      SCOPED_TRACE(std::string(v == Victim::test_thread ? "the test's thread" : "the reader's thread") +
                   ", allocation " + std::to_string(nth));
      failed = 0;
      countdown = nth;
      victim = v;
      std::string got = summary(JointReading(doc, starts));
      victim = Victim::none;
      EXPECT_EQ(failed.load(), 1) << "the allocation must have been made, and failed";
      EXPECT_EQ(got, expected);
    }
  }
}

}  // namespace
}  // namespace markdown
