#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "datafile/DataLines.h"

namespace quarn::datafile::lines {
namespace {

// The values' grammar read a character at a time: TAB and one to five digits, ten times, at most 65535 each,
// then nothing but blanks and TABs.
std::optional<std::array<uint16_t, 10>> ReadSlowly(const std::string& text) {
  std::array<uint16_t, 10> values{};
  size_t i = 0;
  for (uint16_t& value : values) {
    if (i >= text.size() || text[i++] != '\t') return std::nullopt;
    size_t digits = 0;
    uint32_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + static_cast<uint32_t>(text[i++] - '0');
      if (++digits > 5) return std::nullopt;
    }
    if (digits == 0 || v > 65535) return std::nullopt;
    value = static_cast<uint16_t>(v);
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i != text.size()) return std::nullopt;
  return values;
}

std::string Fixed(const std::array<const char*, 10>& fields) {
  std::string text;
  for (const char* field : fields) text += std::string("\t") + field;
  return text;
}

std::optional<std::array<uint16_t, 10>> Read(const std::string& text) {
  std::array<uint16_t, 10> values{};
  if (!ParseValues(text, values)) return std::nullopt;
  return values;
}

TEST(ValuesTest, ReadsTheRecordersValuesAndRefusesWhatIsNotOne) {
  const std::array<const char*, 10> ok = {"00025", "03100", "01200", "01500", "00000",
                                          "00000", "10000", "65535", "00400", "99999"};
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::array<uint16_t, 10>> expected;
  };
  const std::vector<Case> cases = {
      {"five digits each, the largest",
       Fixed({"00025", "03100", "01200", "01500", "00000", "00000", "10000", "65535", "00400", "00001"}),
       std::array<uint16_t, 10>{25, 3100, 1200, 1500, 0, 0, 10000, 65535, 400, 1}},
      {"over 65535", Fixed(ok), std::nullopt},
      {"a colon beside the digits",
       Fixed({"00025", "03100", "01200", "01500", "00000", "00000", "10000", "00:35", "00400", "00001"}), std::nullopt},
      {"a slash beside the digits",
       Fixed({"00025", "03100", "01200", "01500", "00000", "00000", "10000", "00035", "00400", "0000/"}), std::nullopt},
      {"a blank for a TAB", " " + Fixed(ok).substr(1), std::nullopt},
      {"short values, as an edited file may hold", "\t25\t3100\t1200\t1500\t0\t0\t10000\t400\t400\t1\t ",
       std::array<uint16_t, 10>{25, 3100, 1200, 1500, 0, 0, 10000, 400, 400, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.text), c.expected) << c.name;
    EXPECT_EQ(Read(c.text), ReadSlowly(c.text)) << c.name;
  }
}

// Lines of the recorder's width with a byte changed anywhere: the quick reading agrees with the slow one on
// every one of them.
TEST(ValuesTest, AgreesWithTheGrammarOnEveryChangedByte) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> digit('0', '9');
  const std::string changes = std::string("\t /:+-.0159a") + '\0' + "\x7f\xb0\xff";
  size_t read = 0;
  for (int n = 0; n < 200; ++n) {
    std::string text;
    for (int v = 0; v < 10; ++v) {
      text += '\t';
      // Mostly values below 65536; now and then one above.
      const bool large = random() % 8 == 0;
      for (int d = 0; d < 5; ++d) text += static_cast<char>(d == 0 && !large ? '0' + random() % 7 : digit(random));
    }
    for (size_t at = 0; at < text.size(); ++at) {
      for (char c : changes) {
        std::string changed = text;
        changed[at] = c;
        const auto expected = ReadSlowly(changed);
        ASSERT_EQ(Read(changed), expected) << "byte " << at << " of " << changed;
        read += expected.has_value();
      }
    }
  }
  EXPECT_GT(read, 1000u) << "some changed lines still read";
}

}  // namespace
}  // namespace quarn::datafile::lines
