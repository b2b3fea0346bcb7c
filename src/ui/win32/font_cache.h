#pragma once
// Fonts of the model as GDI fonts, made once per font and DPI and kept for the back-end's life;
// solid brushes by colour likewise.
// The face is asked for by the model's name together with the model's character set: where the
// system lacks that face (a Western system without "MS Gothic"), its font mapper gives the
// character set precedence and picks an installed font that has the glyphs.

#include <windows.h>

#include <map>
#include <string>
#include <tuple>

#include "ui/types.h"

namespace ui::win32 {

class FontCache {
public:
    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The font at `dpi` (its height is the point size at that DPI).
    HFONT Get(const Font& font, int dpi);

    // The face name handed to the system.
    static std::wstring FaceFor(const Font& font);

private:
    using Key = std::tuple<std::string, int, bool, bool, bool, int, int>;
    std::map<Key, HFONT> fonts_;
};

// Solid brushes by colour, made once and kept for the back-end's life.
class BrushCache {
public:
    BrushCache() = default;
    ~BrushCache();
    BrushCache(const BrushCache&) = delete;
    BrushCache& operator=(const BrushCache&) = delete;

    HBRUSH Get(COLORREF color);

private:
    std::map<COLORREF, HBRUSH> brushes_;
};

// The system colour or RGB value of a model colour.
COLORREF ToColorRef(Color color);

}  // namespace ui::win32
