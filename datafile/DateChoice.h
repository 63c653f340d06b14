#pragma once

#include <string>

#include "datafile/DataFileReader.h"
#include "datafile/DataLines.h"

// How a read settles the date column's order: the whole read over every line, the outline over its samples.
namespace quarn::datafile {

struct ChosenReading {
  DateOrder order = DateOrder::DayMonthYear;
  bool settled = false;  // false: more than one reading fits, the locale's was taken
  std::string text;      // as ReadResult::dateReading
};

// The reading that reads most of the surveyed lines, the locale's among equals; a month name or the file's name
// settles what the numbers leave open.
ChosenReading ChooseDateReading(const lines::DateSurvey& survey, const ReadOptions& options, int latestYear);
// The last year a two-digit year is read as, from the date in the file's name or else the file's year.
int LatestYearFor(const ReadOptions& options);

}  // namespace quarn::datafile
