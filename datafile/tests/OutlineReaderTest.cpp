#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "acquisition/DataFile.h"
#include "datafile/DataFileReader.h"
#include "datafile/OutlineReader.h"
#include "datafile/tests/TestFormats.h"

namespace quarn::datafile {
namespace {

using acquisition::LocalDateTime;
using acquisition::MeasurementRecord;
using testing::Locale;
using testing::TestFormat;

// From the 10th of December: days above 12 settle day-first.
const LocalDateTime kStart{2026, 12, 10, 23, 59, 58, 0};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

std::string RunBytes(int count, int stepSeconds, const LocalDateTime& start = kStart, Locale locale = Locale::EnGb) {
  return testing::RunText(testing::Records(start, count, stepSeconds), TestFormat(locale));
}

// Puts text before line (0-based) of bytes.
std::string InsertBeforeLine(std::string bytes, int line, const std::string& text) {
  size_t pos = 0;
  for (int i = 0; i < line; ++i) pos = bytes.find('\n', pos) + 1;
  return bytes.insert(pos, text);
}

struct OutlineCase {
  const char* name;
  std::function<std::string()> make;
  size_t windows;
  bool whole;  // every record read (the file has fewer lines than windows); else a sample
  DateOrder localeOrder = DateOrder::DayMonthYear;
};

void PrintTo(const OutlineCase& c, std::ostream* out) { *out << c.name; }

const std::vector<OutlineCase>& Cases() {
  static const std::vector<OutlineCase> cases = {
      {"CrLfFewerLinesThanWindows", [] { return RunBytes(200, 2250); }, kOutlineWindows, true},
      {"LfFewerLinesThanWindows", [] { return ReplaceAll(RunBytes(200, 2250), "\r\n", "\n"); }, kOutlineWindows, true},
      {"TwoRuns",
       [] {
         return RunBytes(30, 7) + RunBytes(20, 2, {2026, 12, 14, 9, 0, 0, 0}, Locale::EnGb);
       },
       kOutlineWindows, true},
      {"ForeignLinesSkipped",
       [] {
         std::string bytes = InsertBeforeLine(RunBytes(200, 2250), 100, "Saved by Anna, sensor back from repair\r\n");
         return InsertBeforeLine(bytes, 150, "14.12.2026 01:02:03\t00012\t000\r\n") + "garbage at the end\r\n";
       },
       kOutlineWindows, true},
      {"LastLineWithoutItsLineEnd", [] { return RunBytes(200, 2250).substr(0, RunBytes(200, 2250).size() - 2); },
       kOutlineWindows, true},
      {"DayFirstSettledUnderAMonthFirstLocale", [] { return RunBytes(200, 2250); }, kOutlineWindows, true,
       DateOrder::MonthDayYear},
      {"CrLfSampled", [] { return RunBytes(20000, 20); }, 64, false},
      {"LfSampled", [] { return ReplaceAll(RunBytes(20000, 20), "\r\n", "\n"); }, 64, false},
      {"TwoRunsAndForeignLinesSampled",
       [] {
         std::string bytes = InsertBeforeLine(RunBytes(9000, 20), 4000, "Saved by Anna, sensor back from repair\r\n");
         return bytes + RunBytes(9000, 20, {2026, 12, 13, 9, 0, 0, 0}) + "\r\n\r\nfooter of another program";
       },
       64, false},
      {"SampledLastLineWithoutItsLineEnd", [] { return RunBytes(20000, 20).substr(0, RunBytes(20000, 20).size() - 2); },
       64, false},
      {"SampledDayFirstUnderAMonthFirstLocale", [] { return RunBytes(20000, 20); }, 64, false, DateOrder::MonthDayYear},
      {"OneWindowSample", [] { return RunBytes(20000, 20); }, 1, false},
  };
  return cases;
}

bool Same(const MeasurementRecord& a, const MeasurementRecord& b) {
  return a.DT == b.DT && a.T == b.T && a.S == b.S && a.Ur == b.Ur && a.Uo == b.Uo && a.par5 == b.par5 &&
         a.par6 == b.par6 && a.par7 == b.par7 && a.C1 == b.C1 && a.C2 == b.C2 && a.K == b.K;
}

class SamplesFile : public ::testing::TestWithParam<OutlineCase> {};

// The outline holds records of the full read, each once and in file order, its first and its last, read in the
// same date order; a file of fewer lines than windows is read whole.
TEST_P(SamplesFile, AsTheFullReadReadsIt) {
  const OutlineCase& c = GetParam();
  const std::string bytes = c.make();
  ReadOptions options;
  options.localeOrder = c.localeOrder;
  std::vector<MeasurementRecord> full;
  const ReadResult result = ReadDataBytes(bytes, options, [&](std::span<const MeasurementRecord> records) {
    full.insert(full.end(), records.begin(), records.end());
  });
  const Outline outline = ReadOutlineBytes(bytes, options, c.windows);

  EXPECT_EQ(outline.dateOrder, result.dateOrder);
  ASSERT_FALSE(outline.records.empty());
  EXPECT_EQ(outline.firstDT, result.firstDT);
  EXPECT_EQ(outline.lastDT, result.lastDT);
  size_t next = 0;  // in full, after the last record matched
  for (size_t i = 0; i < outline.records.size(); ++i) {
    while (next < full.size() && !Same(full[next], outline.records[i])) ++next;
    ASSERT_LT(next, full.size()) << "record " << i
                                 << " of the outline is not one of the full read's after the one before";
    ++next;
  }
  if (c.whole) {
    EXPECT_EQ(outline.records.size(), full.size());
  } else {
    EXPECT_GE(outline.records.size(), c.windows);
    EXPECT_LE(outline.records.size(), 8 * (c.windows + 2));
    // A seek and a short read per window, and the head and the tail.
    EXPECT_LE(outline.bytesRead, 2 * 1024 * (c.windows + 2));
  }
}

INSTANTIATE_TEST_SUITE_P(Outline, SamplesFile, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Outline, OfAnEmptyFileIsEmpty) {
  const Outline outline = ReadOutlineBytes("", {});
  EXPECT_TRUE(outline.records.empty());
  EXPECT_EQ(outline.firstDT, 0);
  EXPECT_EQ(outline.lastDT, 0);
}

// A file on disk, dated by its name as the full read dates it: the same records from the file as from its bytes.
TEST(Outline, OfAFileAsOfItsBytes) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "outline 102345(1.02) 10-12-2026 23%59.txt";
  const std::string bytes = RunBytes(20000, 20);
  std::ofstream(path, std::ios::binary) << bytes;
  const Outline fromFile = ReadOutline(path.string(), {}, 64);
  const Outline fromBytes = ReadOutlineBytes(bytes, {}, 64);
  std::filesystem::remove(path);
  ASSERT_EQ(fromFile.records.size(), fromBytes.records.size());
  for (size_t i = 0; i < fromFile.records.size(); ++i) EXPECT_TRUE(Same(fromFile.records[i], fromBytes.records[i]));
  EXPECT_EQ(fromFile.bytesRead, fromBytes.bytesRead);
  EXPECT_THROW(ReadOutline(path.string(), {}), DataFileError);
}

}  // namespace
}  // namespace quarn::datafile
