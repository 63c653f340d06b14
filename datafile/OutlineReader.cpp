#include "datafile/OutlineReader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "acquisition/DateTime.h"
#include "datafile/DataLines.h"
#include "datafile/DateChoice.h"
#include "datafile/LineSource.h"

namespace quarn::datafile {

namespace {

// A window takes the lines that begin within this many bytes of its first line's start: a few data lines.
constexpr uint64_t kWindowBytes = 512;
// How far from either end of the file the first and the last record are looked for.
constexpr uint64_t kEndSearchBytes = kLongestLine;
// What one read at a new place brings in.
constexpr size_t kFillBytes = 1024;

// Whole lines of a source taken at chosen places, each at most once, in file order.
class LineSampler {
 public:
  explicit LineSampler(ByteSource& source) : source_(source), size_(source.Size()) {}

  uint64_t Size() const { return size_; }
  uint64_t BytesRead() const { return bytesRead_; }
  // Where the first line not yet taken begins.
  uint64_t Next() const { return next_; }
  // Forgets the lines taken after next (a line start).
  void GoBackTo(uint64_t next) { next_ = next; }

  // The first line that begins at or after offset and after the lines taken; none at the end of the file or
  // beyond a line too long to be a data line.
  std::optional<uint64_t> LineStart(uint64_t offset) {
    if (offset <= next_) return next_ < size_ ? std::optional(next_) : std::nullopt;
    // A line begins after an LF: the byte before offset may be one.
    const uint64_t from = offset - 1;
    for (uint64_t pos = from; pos < size_ && pos - from <= kLongestLine;) {
      size_t available = 0;
      const char* bytes = At(pos, available);
      if (const void* lf = std::memchr(bytes, '\n', available)) {
        const uint64_t start = pos + static_cast<uint64_t>(static_cast<const char*>(lf) - bytes) + 1;
        return start < size_ ? std::optional(start) : std::nullopt;
      }
      pos += available;
    }
    return std::nullopt;
  }

  // Appends the line that begins at start (Next() or a LineStart) to lines with its LF, as LineBlockReader
  // gives it (the start only of a line longer than kLongestLine).
  void TakeLine(uint64_t start, std::string& lines) {
    uint64_t pos = start;
    size_t kept = 0;
    while (pos < size_) {
      size_t available = 0;
      const char* bytes = At(pos, available);
      const auto* lf = static_cast<const char*>(std::memchr(bytes, '\n', available));
      const size_t count = lf ? static_cast<size_t>(lf - bytes) : available;
      const size_t keep = std::min(count, kLongestLine - kept);
      lines.append(bytes, keep);
      kept += keep;
      pos += count;
      if (lf) {
        ++pos;
        break;
      }
    }
    lines.push_back('\n');
    next_ = pos;
  }

 private:
  // The bytes from pos on that the buffer holds, reading them first when it does not.
  const char* At(uint64_t pos, size_t& available) {
    if (pos < bufferStart_ || pos >= bufferStart_ + buffer_.size()) {
      buffer_.resize(kFillBytes);
      source_.Seek(pos);
      buffer_.resize(source_.Read(buffer_.data(), kFillBytes));
      bufferStart_ = pos;
      bytesRead_ += buffer_.size();
      // The file got shorter since it was opened: it ends here.
      if (buffer_.empty()) size_ = pos;
    }
    available = static_cast<size_t>(bufferStart_ + buffer_.size() - pos);
    return buffer_.data() + (pos - bufferStart_);
  }

  ByteSource& source_;
  uint64_t size_;
  uint64_t next_ = 0;
  std::vector<char> buffer_;
  uint64_t bufferStart_ = 0;
  uint64_t bytesRead_ = 0;
};

// Whether lines (each followed by its LF) hold a line with a data line's date.
bool HasDataLine(std::string_view lines, const MonthNames& names) {
  lines::DateSurvey survey;
  lines::SurveyLines(lines, names, survey);
  return survey.first.has_value();
}

Outline Sample(ByteSource& source, const ReadOptions& options, size_t windows) {
  Outline outline;
  LineSampler sampler(source);
  const uint64_t size = sampler.Size();
  windows = std::max<size_t>(windows, 1);
  // Window k covers the bytes from size * k / windows on, and takes the lines that begin there (as many as
  // begin within kWindowBytes of the first), so that a small file is read whole.
  const auto offset = [&](size_t k) { return size / windows * k + size % windows * k / windows; };
  const MonthNames names = MonthNamesOf(options);
  std::string text;  // the lines taken, in file order
  // The first record's time: the head is read up to the first data line.
  for (bool found = false; !found && sampler.Next() < std::min(sampler.Size(), kEndSearchBytes);) {
    const size_t line = text.size();
    sampler.TakeLine(sampler.Next(), text);
    found = HasDataLine(std::string_view(text).substr(line), names);
  }
  for (size_t k = 0; k < windows && size > 0; ++k) {
    const uint64_t until = offset(k + 1);
    const std::optional<uint64_t> start = sampler.LineStart(offset(k));
    if (!start || *start >= until) continue;
    const uint64_t limit = std::min(until, *start + kWindowBytes);
    for (uint64_t line = *start; line < limit && line < sampler.Size(); line = sampler.Next())
      sampler.TakeLine(line, text);
  }
  // The last record's time: the lines at the end, more of them until they hold a data line.
  const uint64_t taken = sampler.Next();
  for (uint64_t back = kWindowBytes; taken < sampler.Size(); back *= 2) {
    const uint64_t from = sampler.Size() - std::min(sampler.Size(), back);
    sampler.GoBackTo(taken);
    std::string tail;
    if (const std::optional<uint64_t> start = sampler.LineStart(std::max(from, taken))) {
      for (uint64_t line = *start; line < sampler.Size(); line = sampler.Next()) sampler.TakeLine(line, tail);
    }
    if (from <= taken || back >= kEndSearchBytes || HasDataLine(tail, names)) {
      text += tail;
      break;
    }
  }
  outline.bytesRead = sampler.BytesRead();

  // The samples read as the full read reads its lines, in the order they settle.
  lines::DateSurvey survey;
  lines::SurveyLines(text, names, survey);
  const int latestYear = LatestYearFor(options);
  outline.dateOrder = ChooseDateReading(survey, options, latestYear).order;
  lines::ParsedLines parsed;
  lines::ParseLines(text, true, {outline.dateOrder, latestYear, &names}, parsed);
  acquisition::LocalTimeLine timeLine;
  for (acquisition::MeasurementRecord& r : parsed.records) r.DT = timeLine.ToUtc(r.DT);
  outline.records = std::move(parsed.records);
  if (!outline.records.empty()) {
    outline.firstDT = outline.records.front().DT;
    outline.lastDT = outline.records.back().DT;
  }
  return outline;
}

}  // namespace

Outline ReadOutline(const std::string& path, const ReadOptions& options, size_t windows) {
  FileSource source(path);
  return Sample(source, DatedOptions(path, options), windows);
}

Outline ReadOutlineBytes(std::string_view bytes, const ReadOptions& options, size_t windows) {
  MemorySource source(bytes);
  return Sample(source, options, windows);
}

}  // namespace quarn::datafile
