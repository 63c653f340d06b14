#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "acquisition/DataFile.h"
#include "acquisition/RegionalFormat.h"
#include "analysis/FileAnalysis.h"
#include "analysis/Gaps.h"
#include "analysis/MarkerFile.h"
#include "analysis/Report.h"
#include "analysis/tests/Synthetic.h"

namespace quarn::analysis {
namespace {

using testing::DaysAt;
using testing::SyntheticRun;

// A data file and the lines of the marker file beside it (none: no marker file).
struct Fixture {
  const char* name;
  std::string data;
  std::vector<std::string> markerLines;
};

std::string Lines(const std::vector<acquisition::MeasurementRecord>& records) {
  const acquisition::PlainRegionalFormat format;
  std::string text;
  for (const acquisition::MeasurementRecord& r : records) text += acquisition::DataLine(r, format);
  return text;
}

std::string Header() { return acquisition::HeaderBlock("7", "102345", "QRN-2.14"); }

std::string MarkerAt(double seconds, const std::string& label) {
  return MarkerLine(acquisition::RecordTimeText(DaysAt(seconds), acquisition::PlainRegionalFormat()), label);
}

std::vector<Fixture> Fixtures() {
  const auto noisy = [](double t) { return 400 + 50 * std::sin(t / 300); };
  // Ten thousand records over several statistics buckets, with noise in the values.
  const std::vector<acquisition::MeasurementRecord> long_ = SyntheticRun(0.5, 5000, noisy, 4);
  std::vector<acquisition::MeasurementRecord> backwards = SyntheticRun(1, 600, noisy, 2, 3);
  // The clock set back by five minutes halfway.
  for (size_t i = backwards.size() / 2; i < backwards.size(); ++i) backwards[i].DT -= 300 / kSecondsPerDay;
  const std::vector<acquisition::MeasurementRecord> first = SyntheticRun(1, 300, noisy, 3, 5);
  std::vector<acquisition::MeasurementRecord> second = SyntheticRun(1, 300, noisy, 3, 6);
  for (auto& r : second) r.DT += 3600 / kSecondsPerDay;
  // Whole seconds with several records each: they are spread over their second as they are read.
  std::vector<acquisition::MeasurementRecord> crowded = SyntheticRun(0.25, 300, noisy, 2, 8);
  for (auto& r : crowded) r.DT = std::floor(r.DT * kSecondsPerDay + 1e-6) / kSecondsPerDay;
  // Gas up at 600 s and down again at 1400 s, over more than one chunk of the store.
  const auto upThenDown = [](double t) {
    return t < 1400 ? testing::FirstOrderStep(400, 1400, 600, 20)(t) : testing::FirstOrderStep(1400, 400, 1400, 30)(t);
  };
  const std::vector<acquisition::MeasurementRecord> stepped = SyntheticRun(0.5, 2200, upThenDown, 3, 9);
  std::vector<acquisition::MeasurementRecord> steppedBack = stepped;
  // The clock set back by a minute after the second step has settled.
  for (size_t i = steppedBack.size() - 600; i < steppedBack.size(); ++i) steppedBack[i].DT -= 60 / kSecondsPerDay;
  std::vector<acquisition::MeasurementRecord> steppedLater = stepped;
  for (auto& r : steppedLater) r.DT += 3600 / kSecondsPerDay;
  const std::vector<std::string> gasMarkers = {MarkerAt(600, "gas on 1000 ppm"), MarkerAt(1400, "zero gas")};

  return {
      {"one run", Header() + Lines(long_), {}},
      {"clock set back", Header() + Lines(backwards), {}},
      {"two runs", Header() + Lines(first) + Header() + Lines(second), {}},
      {"records before a header, foreign lines", Lines(first) + "not a data line\r\n" + Header() + Lines(second), {}},
      {"whole seconds", Header() + Lines(crowded), {}},
      {"a gap",
       Header() + Lines(long_),
       {MarkerAt(1000, "connection lost"), MarkerAt(1030, "reconnected after 30 s"), "no tab here\r\n",
        MarkerLine("yesterday", "connection lost")}},
      {"one record", Header() + Lines({long_.front()}), {}},
      {"gas steps", Header() + Lines(stepped), gasMarkers},
      {"gas steps, a gap, a marker that does not read",
       Header() + Lines(stepped),
       {MarkerAt(600, "gas on 1000 ppm"), MarkerAt(900, "connection lost"), MarkerAt(910, "reconnected after 10 s"),
        MarkerLine("yesterday", "span gas"), MarkerAt(1400, "zero gas")}},
      {"gas steps, clock set back", Header() + Lines(steppedBack), gasMarkers},
      {"gas steps in the second run",
       Header() + Lines(first) + Header() + Lines(steppedLater),
       {MarkerAt(3600 + 600, "gas on 1000 ppm"), MarkerAt(3600 + 1400, "zero gas")}},
  };
}

void ExpectSame(const SeriesStatistics& a, const SeriesStatistics& b, const std::string& what) {
  EXPECT_EQ(a.count, b.count) << what;
  EXPECT_EQ(a.mean, b.mean) << what;
  EXPECT_EQ(a.sd, b.sd) << what;
  EXPECT_EQ(a.min, b.min) << what;
  EXPECT_EQ(a.max, b.max) << what;
  EXPECT_EQ(a.peakToPeak, b.peakToPeak) << what;
  EXPECT_EQ(a.driftPerHour, b.driftPerHour) << what;
}

// A file analysed in one pass, its records never held (with gas markers: only their times and concentrations),
// gives the very figures, rows and warnings of the same file analysed with its records held.
TEST(OnePassTest, GivesTheHeldAnalysisFiguresExactly) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quarn-analyze-one-pass";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const Fixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.name);
    const std::string file = (folder / "102345(QRN-2.14) 14-3-2026 8%0.txt").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << fixture.data;
    std::filesystem::remove(MarkerFilePath(file));
    if (!fixture.markerLines.empty()) {
      std::ofstream markers(MarkerFilePath(file), std::ios::binary);
      for (const std::string& line : fixture.markerLines) markers << line;
    }

    std::ostringstream heldErr;
    std::ostringstream onePassErr;
    int status = 0;
    FileAnalysisOptions options;
    const std::optional<FileAnalysis> held = AnalyzeFile(options, file, {}, false, heldErr, status);
    options.holdRecords = false;
    const std::optional<FileAnalysis> onePass = AnalyzeFile(options, file, {}, false, onePassErr, status);
    ASSERT_TRUE(held && onePass) << heldErr.str();
    EXPECT_GT(held->Records().Count(), 0u);
    const bool gasMarkers =
        std::any_of(held->markers.begin(), held->markers.end(), [](const Marker& m) { return !IsGapLabel(m.label); });
    if (gasMarkers) {
      // The response times read the same times and concentrations; the other fields are not kept.
      const RecordSource& kept = onePass->Records();
      ASSERT_EQ(kept.Count(), held->Records().Count());
      for (size_t i = 0; i < kept.Count(); i += 97) {
        const acquisition::MeasurementRecord k = kept.At(i);
        const acquisition::MeasurementRecord h = held->Records().At(i);
        EXPECT_EQ(k.DT, h.DT) << i;
        EXPECT_EQ(k.C2, h.C2) << i;
        EXPECT_EQ(k.S, 0) << i;
        EXPECT_EQ(k.Uo, 0) << i;
      }
    } else {
      EXPECT_EQ(onePass->Records().Count(), 0u) << "read in one pass, nothing held";
    }

    EXPECT_EQ(onePassErr.str(), heldErr.str());
    EXPECT_EQ(onePass->statistics.Count(), held->statistics.Count());
    for (size_t k = 0; k < kSeriesCount; ++k) {
      ExpectSame(onePass->statistics.series[k], held->statistics.series[k], std::string(kSeriesNames[k]));
      EXPECT_EQ(StatisticsRow(k, onePass->statistics.series[k]), StatisticsRow(k, held->statistics.series[k]));
    }
    EXPECT_EQ(SummaryRow(onePass->entry.figures.summary), SummaryRow(held->entry.figures.summary));
    EXPECT_EQ(onePass->entry.figures.summary.firstTime, held->entry.figures.summary.firstTime);
    EXPECT_EQ(onePass->entry.figures.summary.lastTime, held->entry.figures.summary.lastTime);
    EXPECT_EQ(onePass->entry.gapRows, held->entry.gapRows);
    EXPECT_EQ(onePass->markers.size(), held->markers.size());
    const std::vector<StepResponse>& steps = onePass->entry.figures.steps;
    const std::vector<StepResponse>& heldSteps = held->entry.figures.steps;
    ASSERT_EQ(steps.size(), heldSteps.size());
    EXPECT_EQ(steps.size(), gasMarkers ? 2u : 0u);
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(ResponseRow(steps[i]), ResponseRow(heldSteps[i]));
      EXPECT_EQ(steps[i].crossingSeconds, heldSteps[i].crossingSeconds);
      EXPECT_EQ(steps[i].slopeShare, heldSteps[i].slopeShare);
      EXPECT_EQ(steps[i].levelAfterFirst, heldSteps[i].levelAfterFirst);
      EXPECT_EQ(steps[i].levelAfterLast, heldSteps[i].levelAfterLast);
      // Clear steps: the figures compared are real crossings, not two empty answers.
      for (const std::optional<double>& crossing : steps[i].crossingSeconds) EXPECT_TRUE(crossing) << i;
    }
    ASSERT_EQ(onePass->entry.figures.levelWindows.size(), held->entry.figures.levelWindows.size());
    for (size_t i = 0; i < onePass->entry.figures.levelWindows.size(); ++i)
      ExpectSame(onePass->entry.figures.levelWindows[i], held->entry.figures.levelWindows[i], "level window");
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quarn::analysis
