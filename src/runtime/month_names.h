// The English names of the months: the one table every page, letter, feed and export reads.
#pragma once
#include <string_view>

namespace runtime {

// From 1 (January) to 12, whole ("March") and in three letters ("Mar"); empty for any other number.
std::string_view monthName(unsigned month);
std::string_view monthShortName(unsigned month);

}  // namespace runtime
