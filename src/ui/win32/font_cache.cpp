/*
 * Makes GDI fonts and solid brushes on demand and keeps each handle in a map, so a repeated
 * request returns the same handle until the destructors delete the stored ones. Model colours
 * become COLORREF values, with system colours read through GetSysColor.
 */
#include "ui/win32/font_cache.h"

#include "os/win32/utf.h"

namespace ui::win32 {

FontCache::~FontCache() {
    for (auto& [key, font] : fonts_) DeleteObject(font);
}

std::wstring FontCache::FaceFor(const Font& font) { return os::win32::Widen(font.name); }

HFONT FontCache::Get(const Font& font, int dpi) {
    // The key holds every field that shapes the font, plus the DPI, so one model font at two DPIs
    // gives two handles.
    const Key key{font.name, font.size, font.bold, font.italic, font.underline, font.charset, dpi};
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    LOGFONTW logFont{};
    // A negative height asks for the character height rather than the cell height: 9 points at 144
    // DPI gives MulDiv(9, 144, 72) = 18, so lfHeight is -18.
    logFont.lfHeight = -MulDiv(font.size, dpi, 72);
    logFont.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    logFont.lfItalic = font.italic ? TRUE : FALSE;
    logFont.lfUnderline = font.underline ? TRUE : FALSE;
    logFont.lfCharSet = font.charset;
    logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logFont.lfQuality = DEFAULT_QUALITY;
    logFont.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::wstring face = FaceFor(font);
    // At most LF_FACESIZE - 1 characters are copied, and the zeroed LOGFONTW keeps the terminator.
    face.copy(logFont.lfFaceName, LF_FACESIZE - 1);
    HFONT handle = CreateFontIndirectW(&logFont);
    if (handle == nullptr) handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    fonts_.emplace(key, handle);
    return handle;
}

COLORREF ToColorRef(Color color) {
    if (color.IsSystem()) return GetSysColor(static_cast<int>(color.value & 0xFFu));
    return static_cast<COLORREF>(color.value);
}

BrushCache::~BrushCache() {
    for (auto& [color, brush] : brushes_) DeleteObject(brush);
}

HBRUSH BrushCache::Get(COLORREF color) {
    HBRUSH& brush = brushes_[color];
    if (brush == nullptr) brush = CreateSolidBrush(color);
    return brush;
}

}  // namespace ui::win32
