/*
 * Orders ANSI texts the way the user's locale does. Both sides are widened from the ANSI code page
 * and passed to CompareStringW, whose three outcomes map to -1, 0 and 1; when the call fails, the
 * fixed collation decides instead.
 */
#include <windows.h>

#include <string>
#include <string_view>

#include "os/collation.h"

namespace os {
namespace {

// Drive identities and the configuration block's texts are in the ANSI code page.
std::wstring WidenAnsi(std::string_view text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A failed conversion gives an empty string, which then compares as empty.
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

class Win32Collation final : public Collation {
public:
    int Compare(std::string_view a, std::string_view b) const override {
        const std::wstring wideA = WidenAnsi(a);
        const std::wstring wideB = WidenAnsi(b);
        const int result = CompareStringW(LOCALE_USER_DEFAULT, 0, wideA.data(), static_cast<int>(wideA.size()),
                                          wideB.data(), static_cast<int>(wideB.size()));
        switch (result) {
            case CSTR_LESS_THAN: return -1;
            case CSTR_EQUAL: return 0;
            case CSTR_GREATER_THAN: return 1;
            default: return fallback_.Compare(a, b);  // 0: the call failed
        }
    }

private:
    // Consulted only when CompareStringW fails.
    FixedCollation fallback_;
};

}  // namespace

const Collation& SystemCollation() {
    static const Win32Collation collation;
    return collation;
}

}  // namespace os
