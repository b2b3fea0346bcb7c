#pragma once
// A check-only run ("/CHECK"): after the start-up, the drive list and the matching rules as in
// every run, it says for each drive of the back-end what an update would do (write it, repair it,
// or leave it and why) and ends. Nothing is written to a drive, no tray moves and no drive is
// prepared: the only commands sent are those of the listing and the rules' reads.
//
// The findings are printed where the program runs from a terminal (zerfin for Linux, zerfin-sim)
// and shown in one message box otherwise, as the run mode lets boxes through; the run log gets
// "CK=1", one "CK:<ordinal>=<DECISION>[,<REASON>]" per drive and "CK:E=<drives to write>". The
// exit code is 0 when no drive would be written, kWouldUpdate otherwise.

#include <string>

#include "app/drive_verdict.h"
#include "app/run_context.h"
#include "drives/matching_rules.h"
#include "drives/update_backend.h"
#include "ui/form.h"

namespace app {

class CheckOnlyRun {
public:
    CheckOnlyRun(RunContext& context, drives::UpdateBackend& backend, drives::MatchingRules& rules, ui::Form* owner)
        : context_(context), backend_(backend), rules_(rules), owner_(owner) {}

    // Judges every drive, tells the findings, sets the exit code and asks the run to end.
    void Run();

private:
    // The verdict with the family and strap rules asked of the drive, as the update command asks them.
    DriveVerdict Judge(int ordinal, atapi::DriveInfo& drive);
    std::string Finding(int ordinal, const atapi::DriveInfo& drive, const DriveVerdict& verdict);
    void Tell(const std::string& text);

    RunContext& context_;
    drives::UpdateBackend& backend_;
    drives::MatchingRules& rules_;
    ui::Form* owner_;
};

}  // namespace app
