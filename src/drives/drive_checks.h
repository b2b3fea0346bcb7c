#pragma once
// The rules that look into the drive selected in the drive object, beyond its identity: the
// firmware-family rule, the hardware-strap rule and the two tag rules (loader and board) that
// read the tag area of the drive's flash. A command that fails leaves its reply bytes as they
// were cleared before it, so the rules then see no tag, no family letter and no strap bit.

#include <string_view>

#include "atapi/atapi_device.h"
#include "atapi/hi_timer.h"
#include "os/clock.h"
#include "os/collation.h"

namespace drives {

// The tags of the two tag rules, seven bytes each.
inline constexpr std::string_view kLoaderTag = "LD:PANA";
inline constexpr std::string_view kBoardTag = "BW512E ";

class DriveChecks {
public:
    DriveChecks(atapi::AtapiDevice& device, const os::Collation& collation, os::Clock& clock);

    // The firmware-family rule for a slot of class `slotClass` ('S' or any other).
    bool CheckFamilyRule(char slotClass);
    // The hardware-strap rule for a slot of class `slotClass` ('L' or any other). Probing the
    // strap waits 250 ms twice.
    bool CheckStrapRule(char slotClass);
    // The tag rule with `tag`: when `required` the tag must be in the drive's tag area, otherwise
    // it must not be.
    bool CheckTag(std::string_view tag, bool required);

private:
    // The vendor revision of the drive: its fifth and sixth characters (0 when unanswered).
    struct FamilyLetters {
        char fifth = 0;
        char sixth = 0;
    };
    FamilyLetters ReadFamilyLetters();
    bool FamilyModelInFlash();
    bool CollatesEqual(std::string_view a, std::string_view b) const;

    atapi::AtapiDevice& device_;
    const os::Collation& collation_;
    atapi::HiTimer timer_;
};

}  // namespace drives
