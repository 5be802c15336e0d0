// The command line's suggestions for a misspelt word are the station's (station/Suggestion.h),
// which a plan's prompt keys share.
#pragma once

#include "station/Suggestion.h"

namespace cli {
using station::DidYouMean;
using station::NearestWord;
} // namespace cli
