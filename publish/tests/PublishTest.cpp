#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "acquisition/DataFile.h"
#include "acquisition/DateTime.h"
#include "acquisition/RegionalFormat.h"
#include "publish/BrokerUrl.h"
#include "publish/Cursor.h"
#include "publish/FileRecords.h"
#include "publish/Payload.h"

namespace quarn::publish {
namespace {

struct UrlCase {
  const char* text;
  bool ok;
  bool tls = false;
  const char* user = "";
  const char* password = nullptr;
  const char* host = "";
  int port = 0;
  const char* prefix = "";
  const char* why = "";
};

TEST(BrokerUrlTest, ReadsWhatIsGivenAndSaysWhatIsWrong) {
  const std::vector<UrlCase> cases = {
      {"mqtt://broker.lab/quarn", true, false, "", nullptr, "broker.lab", 1883, "quarn"},
      {"mqtts://broker.lab/quarn", true, true, "", nullptr, "broker.lab", 8883, "quarn"},
      {"mqtt://rec:s%40cret@10.0.0.5:1884/lab/rack1/", true, false, "rec", "s@cret", "10.0.0.5", 1884, "lab/rack1"},
      {"mqtts://rec@[::1]:8884/q", true, true, "rec", nullptr, "::1", 8884, "q"},
      {"http://broker/quarn", false, false, "", nullptr, "", 0, "", "does not start with mqtt://"},
      {"mqtt://broker", false, false, "", nullptr, "", 0, "", "no topic prefix"},
      {"mqtt://broker/", false, false, "", nullptr, "", 0, "", "no topic prefix"},
      {"mqtt://broker/lab/#", false, false, "", nullptr, "", 0, "", "wildcard"},
      {"mqtt://broker:0/q", false, false, "", nullptr, "", 0, "", "outside 1 to 65535"},
      {"mqtt://broker:70000/q", false, false, "", nullptr, "", 0, "", "port"},
      {"mqtt://broker:x/q", false, false, "", nullptr, "", 0, "", "no number"},
      {"mqtt://:1883/q", false, false, "", nullptr, "", 0, "", "no host"},
      {"mqtt://@broker/q", false, false, "", nullptr, "", 0, "", "user name"},
      {"mqtt://a:%4@broker/q", false, false, "", nullptr, "", 0, "", "percent-encoding"},
      {"mqtt://bro ker/q", false, false, "", nullptr, "", 0, "", "host name"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const std::optional<BrokerUrl> url = ParseBrokerUrl(c.text, why);
    ASSERT_EQ(url.has_value(), c.ok) << why;
    if (!c.ok) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(url->tls, c.tls);
    EXPECT_EQ(url->user, c.user);
    EXPECT_EQ(url->password.has_value(), c.password != nullptr);
    if (c.password) {
      EXPECT_EQ(*url->password, c.password);
    }
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->prefix, c.prefix);
    EXPECT_EQ(url->Shown().find(c.password ? c.password : "\x01"), std::string::npos);
  }
  std::string why;
  EXPECT_EQ(ParseBrokerUrl("mqtts://h/p", why)->ServerAddress(), "ssl://h:8883");
  EXPECT_EQ(ParseBrokerUrl("mqtt://[::1]:9/p", why)->ServerAddress(), "tcp://[::1]:9");
}

double Utc(int y, int mo, int d, int h, int mi, int s, int ms) {
  return acquisition::EncodeDayNumber({y, mo, d, h, mi, s, ms});
}

TEST(PayloadTest, RecordAsTheLabReadsIt) {
  acquisition::MeasurementRecord r;
  r.DT = Utc(2026, 12, 10, 14, 3, 7, 412);
  r.T = 25;
  r.S = 3100;
  r.Ur = 1200;
  r.Uo = 1500;
  r.par7 = 10000;
  r.C2 = 402;
  EXPECT_EQ(RecordPayload("102345", r, RunText(Utc(2026, 12, 10, 13, 58, 2, 999)), 12345),
            "{\"serial\":\"102345\",\"time\":\"2026-12-10T14:03:07.412Z\",\"conc\":402,\"st\":3100,\"temp\":25,"
            "\"um\":1500,\"ur\":1200,\"status\":0,\"run\":\"2026-12-10T13:58:02Z\",\"seq\":12345}");
  IdentityFacts facts{{"7", "102345", "1.02", "3", "\"5\""}, "lab-pc", "102345(1.02) 10-12-2026 13%58.txt", 500};
  EXPECT_EQ(IdentityPayload(facts),
            "{\"serial\":\"102345\",\"firmware\":\"1.02\",\"type\":\"3\",\"range\":\"\\\"5\\\"\",\"port\":\"COM7\","
            "\"host\":\"lab-pc\",\"file\":\"102345(1.02) 10-12-2026 13%58.txt\",\"interval\":0.5}");
  EXPECT_EQ(RecordTopic("lab/rack1", "102345"), "lab/rack1/102345/record");
  EXPECT_EQ(StatusTopic("q", "1"), "q/1/status");
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("quarn-publish-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

using CursorTest = TempFolder;

TEST_F(CursorTest, WrittenThroughAndReadBackDamagedAsNothing) {
  const std::string cursor = CursorPath((folder_ / "1(1.0) 1-1-2026 1%0.txt").string());
  EXPECT_TRUE(cursor.ends_with(".txt.published"));
  EXPECT_EQ(ReadCursor(cursor), 0u);
  std::string why;
  ASSERT_TRUE(WriteCursor(cursor, 12345, why)) << why;
  EXPECT_EQ(ReadCursor(cursor), 12345u);
  ASSERT_TRUE(WriteCursor(cursor, 12346, why)) << why;
  EXPECT_EQ(ReadCursor(cursor), 12346u);
  EXPECT_FALSE(std::filesystem::exists(cursor + ".new"));
  // Whatever is not a plain number counts as lost: records go out again rather than being skipped.
  for (const char* damaged : {"", "12x\n", "\n", "-5\n", "99999999999999999999999\n", "12 13\n"}) {
    std::ofstream(cursor, std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_EQ(ReadCursor(cursor), 0u) << damaged;
  }
  EXPECT_FALSE(WriteCursor((folder_ / "missing" / "x.published").string(), 1, why));
  EXPECT_NE(why.find("No such file"), std::string::npos) << why;
}

using FileRecordsTest = TempFolder;

TEST_F(FileRecordsTest, NumbersRunsAndSequenceAsTheLiveRecordsDid) {
  const acquisition::PlainRegionalFormat format;
  const std::string path = (folder_ / "102345(1.02) 10-12-2026 13%58.txt").string();
  std::string text;
  std::vector<acquisition::MeasurementRecord> written;
  // Two runs in one file (started in the same minute), the second with a cut-off last line.
  for (int run = 0; run < 2; ++run) {
    text += acquisition::HeaderBlock("7", "102345", "1.02");
    for (int i = 0; i < 3000; ++i) {
      acquisition::MeasurementRecord r;
      r.DT = Utc(2026, 12, 10, 13, 58 + run, 2, 0) + (i / 2) / 86400.0;
      r.C2 = static_cast<uint16_t>(run * 10000 + i);
      written.push_back(r);
      text += acquisition::DataLine(r, format);
    }
  }
  text += "10-12";
  std::ofstream(path, std::ios::binary) << text;

  std::vector<NumberedRecord> seen;
  const uint64_t total = ReadRecordsAfter(path, 2998, datafile::DateOrder::YearMonthDay, [&](const NumberedRecord& r) {
    seen.push_back(r);
    return true;
  });
  EXPECT_EQ(total, 6000u);
  ASSERT_EQ(seen.size(), 3002u);
  EXPECT_EQ(seen[0].number, 2999u);
  EXPECT_EQ(seen[0].seq, 2999u);
  EXPECT_EQ(seen[0].run, "2026-12-10T13:58:02Z");
  EXPECT_EQ(seen[0].record.C2, 2998);
  EXPECT_EQ(seen[2].number, 3001u);
  EXPECT_EQ(seen[2].seq, 1u);
  EXPECT_EQ(seen[2].run, "2026-12-10T13:59:02Z");
  EXPECT_EQ(seen[2].record.C2, 10000);
  EXPECT_EQ(seen.back().seq, 3000u);
  EXPECT_EQ(UtcText(seen.back().record.DT, false), UtcText(written.back().DT, false));

  // Taking stops when asked, and nothing comes after.
  size_t taken = 0;
  ReadRecordsAfter(path, 0, datafile::DateOrder::YearMonthDay, [&](const NumberedRecord&) { return ++taken < 10; });
  EXPECT_EQ(taken, 10u);

  std::ofstream((folder_ / "102345(1.03) 11-12-2026 9%0.txt").string()) << "x";
  std::ofstream((folder_ / "1023456(1.02) 11-12-2026 9%0.txt").string()) << "x";
  std::ofstream((folder_ / "102345(1.02) 11-12-2026 9%0.txt.published").string()) << "1";
  const std::vector<std::string> files = SensorDataFiles(folder_.string(), "102345");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], path);
}

}  // namespace
}  // namespace quarn::publish
