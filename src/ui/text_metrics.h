#pragma once
// Text measurement that needs no fonts: the same answer on every machine, so that the sizes of
// auto-sized labels and of the forms laid out around them can be asserted exactly.
//
// A font of s points is h = round(s * 96 / 72) pixels high; a line takes h + 2 pixels. A narrow
// character (below U+1100) is h / 2 pixels wide, (h + 1) / 2 in bold; a wide character (CJK,
// kana, full-width forms) is h pixels wide, h + 1 in bold. Wrapping breaks at spaces and between
// wide characters; a word longer than the wrap width keeps its own line.

#include <string>
#include <string_view>
#include <vector>

#include "ui/backend.h"
#include "ui/types.h"

namespace ui {

TextExtent MeasureTextModel(std::string_view text, const Font& font, int wrapWidth);

// The lines the text is drawn as (accelerator marks removed, wrapped as above).
std::vector<std::string> LayoutTextModel(std::string_view text, const Font& font, int wrapWidth);

// The text without accelerator marks: "&Later" gives "Later", "&&" gives "&".
std::string StripAccelerators(std::string_view text);

}  // namespace ui
