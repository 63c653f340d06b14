#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QApplication>
#include <QTest>

#include "acquisition/MeasurementStore.h"
#include "chart/MeasurementChart.h"

namespace quarn::chart::testing {
namespace {

constexpr size_t kRecords = 1000;
constexpr double kFirstDay = 46000.5;

// A record a minute; Conc (C2) and Temp (T) climb with it, so that the run has a shape.
acquisition::MeasurementRecord Minute(size_t n) {
  acquisition::MeasurementRecord r;
  r.DT = kFirstDay + static_cast<double>(n) / 1440.0;
  r.C2 = static_cast<uint16_t>(n);
  r.T = static_cast<uint16_t>(2000 + n);
  return r;
}

double KeyOf(size_t n) { return (Minute(n).DT - 25569.0) * 86400.0; }

// A chart over a run of which only the first records are shown yet, with an outline of every 50th record.
class ChartOutlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t n = 0; n < kRecords; ++n) {
      records_.Append(Minute(n));
      if (n % 50 == 0 || n + 1 == kRecords) outline_.Append(Minute(n));
    }
    chart_.SetRecords(&records_);
    chart_.CreateSeries();
    chart_.SetAdvanced(true);
    chart_.resize(900, 500);
    chart_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart_));
  }

  // The outline's lines: the plot's graphs after the five series.
  std::vector<QCPGraph*> OutlineGraphs() const {
    std::vector<QCPGraph*> graphs;
    for (int i = MeasurementChart::kSeriesCount; i < chart_.Plot()->graphCount(); ++i)
      graphs.push_back(chart_.Plot()->graph(i));
    return graphs;
  }

  acquisition::MeasurementStore records_;
  acquisition::MeasurementStore outline_;
  MeasurementChart chart_;
};

TEST_F(ChartOutlineTest, SpansTheWholeRunBeyondTheRecordsShownUntilRemoved) {
  chart_.ShowRecords(100);
  chart_.SetOutline(&outline_);
  chart_.Refresh();
  EXPECT_TRUE(chart_.HasOutline());
  EXPECT_DOUBLE_EQ(chart_.TimeMin(), Minute(0).DT);
  EXPECT_NEAR(chart_.TimeMax(), Minute(kRecords - 1).DT, 1e-9);
  // The value axis takes the outline's values too: Temp reaches 2999 at the end.
  EXPECT_GT(chart_.ValueMax(), 2999);
  const std::vector<QCPGraph*> graphs = OutlineGraphs();
  ASSERT_EQ(graphs.size(), static_cast<size_t>(MeasurementChart::kSeriesCount));
  for (QCPGraph* graph : graphs) {
    ASSERT_FALSE(graph->data()->isEmpty());
    // Only where the records shown have not come yet, up to the last record.
    EXPECT_GT(graph->data()->constBegin()->key, KeyOf(99));
    EXPECT_NEAR((graph->data()->constEnd() - 1)->key, KeyOf(kRecords - 1), 1e-3);
  }
  EXPECT_LE(chart_.Plot()->graph(0)->data()->constEnd()[-1].key, KeyOf(99));

  // The records catch up: nothing of the outline is left to draw, the range stays.
  chart_.ShowRecords(kRecords);
  chart_.Refresh();
  for (QCPGraph* graph : OutlineGraphs()) EXPECT_TRUE(graph->data()->isEmpty());

  // Removed while only some records are shown: the range is theirs alone again.
  chart_.ClearPoints();
  chart_.ShowRecords(100);
  chart_.SetOutline(&outline_);
  chart_.Refresh();
  chart_.SetOutline(nullptr);
  chart_.Refresh();
  EXPECT_FALSE(chart_.HasOutline());
  EXPECT_EQ(chart_.Plot()->graphCount(), MeasurementChart::kSeriesCount);
  EXPECT_NEAR(chart_.TimeMax(), Minute(99).DT, 1e-9);
}

// A click on a series' legend entry hides its outline too, and a second shows it again.
TEST_F(ChartOutlineTest, FollowsTheLegend) {
  chart_.ShowRecords(100);
  chart_.SetOutline(&outline_);
  chart_.Refresh();
  QCPGraph* conc = chart_.Plot()->graph(0);
  const QRect entry = chart_.Plot()->legend->itemWithPlottable(conc)->outerRect();
  QTest::mouseClick(chart_.Plot(), Qt::LeftButton, {}, entry.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !conc->visible(); }, 5000));
  EXPECT_FALSE(OutlineGraphs()[0]->visible());
  EXPECT_TRUE(OutlineGraphs()[1]->visible());
  // Past the double-click interval, so that the second click is a click of its own.
  QTest::mouseClick(chart_.Plot(), Qt::LeftButton, {}, entry.center(), QApplication::doubleClickInterval() + 50);
  ASSERT_TRUE(QTest::qWaitFor([&] { return conc->visible(); }, 5000));
  EXPECT_TRUE(OutlineGraphs()[0]->visible());
}

}  // namespace
}  // namespace quarn::chart::testing
