/*
 * Lays text out and measures it from the font size alone, with no real font. Accelerator marks are
 * stripped first. The UTF-8 is then split into glyphs marked wide or space, each hard line is
 * wrapped into drawn lines, and widths are the sum of a fixed pixel width per glyph.
 * MeasureTextModel and LayoutTextModel both run the same Layout, so the measured size and the
 * drawn lines always agree.
 */
#include "ui/text_metrics.h"

#include <algorithm>

namespace ui {
namespace {

struct Glyph {
    std::string bytes;
    bool wide = false;
    bool space = false;
};

// Splits UTF-8 into characters; a malformed byte counts as one narrow character.
std::vector<Glyph> Glyphs(std::string_view text) {
    std::vector<Glyph> glyphs;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t code = lead;
        // The lead byte sets the sequence length and its payload bits. A sequence cut short by the
        // end of the text, or a following byte that is not 10xxxxxx, falls back to the lead byte
        // alone.
        if (lead >= 0xF0 && lead < 0xF8) length = 4, code = lead & 0x07;
        else if (lead >= 0xE0) length = 3, code = lead & 0x0F;
        else if (lead >= 0xC0) length = 2, code = lead & 0x1F;
        if (i + length > text.size()) length = 1, code = lead;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                length = 1;
                code = lead;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Wide means from U+1100 up. Space means only U+0020, so a tab or other blank joins the
        // word around it.
        glyphs.push_back({std::string(text.substr(i, length)), code >= 0x1100, code == U' '});
        i += length;
    }
    return glyphs;
}

// Rounds s * 96 / 72 to the nearest pixel: 8 points gives (768 + 36) / 72 = 11.
int PixelHeight(const Font& font) { return (font.size * 96 + 36) / 72; }

int GlyphWidth(const Glyph& glyph, const Font& font) {
    const int h = PixelHeight(font);
    // For 11-pixel text a narrow glyph is 5 px (6 in bold) and a wide glyph is 11 px (12 in bold).
    if (glyph.wide) return font.bold ? h + 1 : h;
    return font.bold ? (h + 1) / 2 : h / 2;
}

int Width(const std::vector<Glyph>& line, const Font& font) {
    int width = 0;
    for (const Glyph& glyph : line) width += GlyphWidth(glyph, font);
    return width;
}

std::string Join(const std::vector<Glyph>& glyphs) {
    std::string text;
    for (const Glyph& glyph : glyphs) text += glyph.bytes;
    return text;
}

// Breaks one hard line into drawn lines no wider than `wrapWidth` where it can.
void Wrap(const std::vector<Glyph>& line, const Font& font, int wrapWidth, std::vector<std::vector<Glyph>>& out) {
    // A width of zero or less turns wrapping off, so the whole hard line becomes one drawn line.
    if (wrapWidth <= 0) {
        out.push_back(line);
        return;
    }
    // Units that are never split: a run of narrow non-space characters, one space, or one wide character.
    std::vector<std::vector<Glyph>> units;
    for (const Glyph& glyph : line) {
        const bool joinsPrevious = !glyph.wide && !glyph.space && !units.empty() && !units.back().back().wide &&
                                   !units.back().back().space;
        if (joinsPrevious) units.back().push_back(glyph);
        else units.push_back({glyph});
    }
    std::vector<Glyph> current;
    for (const std::vector<Glyph>& unit : units) {
        std::vector<Glyph> candidate = current;
        candidate.insert(candidate.end(), unit.begin(), unit.end());
        const bool isSpace = unit.size() == 1 && unit.front().space;
        // Example at 8 points (5 px per narrow glyph) with width 20: "ab cd" gives the units ab,
        // space and cd. The units ab and space make 15 px, and adding cd makes 25 px, so "ab" goes
        // out with its trailing space trimmed and cd opens the next line. A unit moves down only
        // when current is not empty, so an over-long word keeps its own line.
        if (!current.empty() && !isSpace && Width(candidate, font) > wrapWidth) {
            while (!current.empty() && current.back().space) current.pop_back();
            out.push_back(current);
            current = unit;
        } else if (!(current.empty() && isSpace && !out.empty())) {
            current = std::move(candidate);
        }
    }
    // The last line is always pushed, so an empty hard line still yields one empty drawn line.
    out.push_back(current);
}

std::vector<std::vector<Glyph>> Layout(std::string_view text, const Font& font, int wrapWidth) {
    const std::string plain = StripAccelerators(text);
    std::vector<std::vector<Glyph>> lines;
    std::vector<Glyph> hard;
    const std::vector<Glyph> glyphs = Glyphs(plain);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const std::string& bytes = glyphs[i].bytes;
        // A \r\n pair counts as one break; a lone \r or \n each ends a hard line, and a trailing
        // break leaves one more, empty line.
        if (bytes == "\r" || bytes == "\n") {
            Wrap(hard, font, wrapWidth, lines);
            hard.clear();
            if (bytes == "\r" && i + 1 < glyphs.size() && glyphs[i + 1].bytes == "\n") ++i;
            continue;
        }
        hard.push_back(glyphs[i]);
    }
    Wrap(hard, font, wrapWidth, lines);
    return lines;
}

}  // namespace

std::string StripAccelerators(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone & is dropped and && becomes one &; an & at the very end is dropped.
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                plain += '&';
                ++i;
            }
            continue;
        }
        plain += text[i];
    }
    return plain;
}

TextExtent MeasureTextModel(std::string_view text, const Font& font, int wrapWidth) {
    const auto lines = Layout(text, font, wrapWidth);
    TextExtent extent;
    for (const auto& line : lines) extent.width = std::max(extent.width, Width(line, font));
    // Each drawn line takes the pixel height plus 2, so three lines at 8 points are 3 * 13 = 39
    // px; empty text still measures as one line.
    extent.height = static_cast<int>(lines.size()) * (PixelHeight(font) + 2);
    return extent;
}

std::vector<std::string> LayoutTextModel(std::string_view text, const Font& font, int wrapWidth) {
    std::vector<std::string> result;
    for (const auto& line : Layout(text, font, wrapWidth)) result.push_back(Join(line));
    return result;
}

}  // namespace ui
