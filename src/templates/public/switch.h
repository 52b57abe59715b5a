// The comparison table of the public switching page: one row per compared feature.
#pragma once
#include <string_view>

#include "templates/html.h"

namespace html {

// One body row: the feature, the traditional way and TallowBrook's way (texts already translated).
void switchRow(Html& h, std::string_view feature, std::string_view traditional, std::string_view tallowbrook);

}  // namespace html
