#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/MeasurementStore.h"
#include "datafile/DataFileReader.h"

namespace quarn::datafile {

// A coarse look at a whole data file, for a window to show the run's shape before the full read has come far:
// a few lines read at each of windows places spread evenly over the file, the first and the last record
// included, read as ReadDataFile reads them. What it costs is the windows' seeks and short reads, whatever the
// file's size. A file smaller than windows times a few hundred bytes is read whole, each line once.
//
//   const datafile::Outline outline = datafile::ReadOutline(path, options);  // throws DataFileError
//   outline.records, outline.firstDT .. outline.lastDT: shown until ReadDataFile's records replace them

constexpr size_t kOutlineWindows = 2048;

struct Outline {
  // Records of the sampled lines, in file order, with their times as ReadDataFile gives them (UTC; records
  // sharing a second are not spread over it).
  std::vector<acquisition::MeasurementRecord> records;
  double firstDT = 0;  // the file's first and last record's times (0 without records)
  double lastDT = 0;
  // The reading the samples settle (or the chosen one, or the locale's): the full read surveys every line and
  // may read the dates otherwise.
  DateOrder dateOrder = DateOrder::DayMonthYear;
  uint64_t bytesRead = 0;  // of the file, by the sampling
};

// Samples the file at path (UTF-8); an empty file gives an empty outline. Throws DataFileError when the file
// cannot be opened or read.
Outline ReadOutline(const std::string& path, const ReadOptions& options, size_t windows = kOutlineWindows);
// The same on bytes already in memory (tests).
Outline ReadOutlineBytes(std::string_view bytes, const ReadOptions& options, size_t windows = kOutlineWindows);

}  // namespace quarn::datafile
