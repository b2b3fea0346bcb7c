#pragma once
// Comparing texts the way the user's language sorts them. The drive-matching rules compare
// vendor, product and revision characters by the platform's collation (case-sensitive, no
// flags) and use only the sign of the answer: below, equal, above.
//
// Texts are bytes in the system's ANSI code page, as drives and the configuration block carry
// them.

#include <string_view>

namespace os {

class Collation {
public:
    virtual ~Collation() = default;

    // Negative when `a` sorts before `b`, 0 when they collate equal, positive when after.
    // Never fails: an implementation whose system call fails answers by the fixed order below.
    virtual int Compare(std::string_view a, std::string_view b) const = 0;
};

// A fixed order that does not depend on any locale, used by the simulated machine, on POSIX and
// as the fall-back of the Win32 collation. Bytes are first compared by their primary weight:
//   1. control characters (0x00..0x1F, 0x7F), in byte order;
//   2. blank, punctuation and symbols (the rest of 0x20..0x7E that is not a digit or a letter),
//      in byte order;
//   3. digits '0'..'9';
//   4. letters, alphabetically without regard to case;
//   5. bytes 0x80..0xFF, in byte order.
// Where one text is a prefix of the other by these weights, the shorter sorts first (an empty
// text sorts before every character). Texts equal by weight are ordered by the first position
// whose case differs: the lower-case letter first. So two texts collate equal exactly when their
// bytes are equal, and "a" < "A" < "b" < "B", as the linguistic orders of the Latin alphabet have it.
class FixedCollation final : public Collation {
public:
    int Compare(std::string_view a, std::string_view b) const override;
};

// The collation of the running system: on Windows CompareStringW with the user's default locale
// and no flags, after converting from the ANSI code page; elsewhere the fixed order. Never null,
// never destroyed.
const Collation& SystemCollation();

}  // namespace os
