// What renaming a label does to each of its occurrences, as both readings
// judge it together: small documents, each fate in the order of the text.
// Every document was rendered with pandoc 2.17.1.1 and cmark-gfm to check
// what each shows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "markdown/joint_reading.h"

namespace markdown {
namespace {

const char *fate_name(Fate f) {
  switch (f) {
    case Fate::rename: return "rename";
    case Fate::keep: return "keep";
    case Fate::hold: break;
  }
  return "hold";
}

std::string fates(std::string_view document) {
  std::string out;
  JointReading both(document);
  for (const JointOccurrence &o : both.occurrences()) {
    if (!out.empty()) out += ' ';
    out += fate_name(o.fate());
  }
  return out;
}

struct Case {
  const char *name;
  std::string_view document;
  std::string_view fates;
};

const Case cases[] = {
    {"a reference and its definition", "a[^1]\n\n[^1]: x\n", "rename rename"},
    {"code shows the label as written", "a[^1] `[^1]`\n\n[^1]: x\n", "rename keep rename"},
    {"so does an escaped bracket", "a[^1] \\[^1]\n\n[^1]: x\n", "rename keep rename"},
    // cmark-gfm links a reference inside a note; pandoc shows it as text.
    {"a reference from inside a shown note", "a[^1]\n\n[^1]: x[^2]\n\n[^2]: y\n", "rename rename hold rename"},
    // Neither shows the note that nothing references, nor so its text.
    {"a reference inside a note that neither shows", "a\n\n[^1]: x[^2]\n\n[^2]: y\n", "rename rename rename"},
    // A note defined on the first line of one nothing references stands
    // inside it, yet both show it; so the reference in it is read apart.
    {"a note inside a note that neither shows", "b[^25] c[^11]\n\n[^3]:[^25]: text[^11]\n\n[^11]: eleven\n",
     "rename rename rename rename hold rename"},
    // pandoc makes the heading's identifier of its text, digits and all.
    {"a reference in a heading", "# Title[^1]\n\n[^1]: x\n", "hold rename"},
    {"a reference in a simple table", "Name   Age\n----   ---\nx[^1]  3\n\n[^1]: y\n", "hold rename"},
    // pandoc takes a label up to the first "]", brackets and all.
    {"a label with a bracket inside, to pandoc", "a[^2[^2] b[^2]\n\n[^2]: x\n", "hold hold rename rename"},
};

TEST(JointReading, GivesEachOccurrenceItsFate) {
  for (const Case &c : cases) EXPECT_EQ(fates(c.document), c.fates) << c.name;
}

TEST(JointReading, AgreesOnDefinitionsReadOverTheSameLines) {
  // cmark-gfm ends the first definition at the heading; pandoc reads the
  // heading as a lazy line of it.
  std::string_view doc = "a[^1][^2]\n\n[^1]: x\n# h\n\n[^2]: y\n";
  std::vector<JointReading::DefinitionLines> found = JointReading(doc).definitions();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_FALSE(found[0].agreed);
  EXPECT_TRUE(found[1].agreed);
  EXPECT_EQ(doc.substr(found[1].start, found[1].end - found[1].start), "[^2]: y");
}

}  // namespace
}  // namespace markdown
