#pragma once
// The text the no-match report shows in the editions that compose one.

#include <string>
#include <string_view>

namespace drives {

// The message in the language of the option value `language`: the model `modelText` is the only
// one this package updates; the drives found follow when `detectedDrivesText` holds more than
// blanks.
std::string NoMatchText(int language, std::string_view modelText, std::string_view detectedDrivesText);

}  // namespace drives
