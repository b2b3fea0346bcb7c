#pragma once
// What an update would do with a drive of the list, read from the matching rules' verdicts as the
// update command reads them: write it, repair a half-written flash, or leave it (and why). The
// check-only run prints it; the run's report records it for every drive.

#include <string_view>

#include "atapi/drive_info.h"
#include "common/flash_options.h"

namespace app {

enum class DriveDecision : unsigned char { Update, Repair, Refuse };

// Why a drive is left alone, or what is special about writing it.
enum class DriveReason : unsigned char {
    None,
    NotPresent,     // the drive does not answer
    NotAllowed,     // no rule of the package admits its model and revision (or the family or strap rule refused it)
    SameFirmware,   // it already has the package's revision
    NewerFirmware,  // it has a newer revision than the package's
};

struct DriveVerdict {
    DriveDecision decision = DriveDecision::Refuse;
    DriveReason reason = DriveReason::None;
    bool asksUser = false;  // the update asks the user first (same or newer firmware, as configured)

    bool WouldWrite() const { return decision != DriveDecision::Refuse; }
};

// The verdict for `drive` under `options`, as an automatic update would take it.
DriveVerdict VerdictOf(const atapi::DriveInfo& drive, const common::FlashOptions& options);

// "update", "repair", "refuse"; the reasons as "not-present", "not-allowed", "same-firmware",
// "newer-firmware" and "" for None: the words of the run log, the terminal and the report.
std::string_view DecisionWord(DriveDecision decision);
std::string_view ReasonWord(DriveReason reason);

}  // namespace app
