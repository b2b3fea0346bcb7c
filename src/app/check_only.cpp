/*
 * Runs the check-only mode. Run goes through the back-end's drives by ordinal, and Judge gives
 * each one a verdict. Each verdict is stored in the report, logged as a code and turned by Finding
 * into one line of text. Drives that would be written are counted, and the count sets the closing
 * sentence and the exit code. The text is then passed to Tell, and the run is asked to end.
 */
#include "app/check_only.h"

#include <cctype>

#include "app/run_report.h"
#include "common/exit_codes.h"
#include "common/message_rules.h"

namespace app {
namespace {

std::string UpperWord(std::string_view word) {
    std::string upper;
    // Uppercases the word and turns hyphens into underscores, so "same-firmware" becomes
    // "SAME_FIRMWARE".
    for (char c : word) upper.push_back(c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return upper;
}

}  // namespace

void CheckOnlyRun::Run() {
    context_.LogLine("CK=1");
    std::string text = "Check only: nothing is written.\n";
    int toWrite = 0;
    for (int n = 0; n < backend_.DriveCount(); ++n) {
        atapi::DriveInfo* drive = backend_.DriveByOrdinal(n);
        // An ordinal with no drive gets no verdict, no log code and no line.
        if (drive == nullptr) continue;
        const DriveVerdict verdict = Judge(n, *drive);
        context_.Report().SetVerdict(n, verdict);
        // For example "CK:0=UPDATE", with ",<REASON>" added on the next line when there is a
        // reason.
        std::string code = "CK:" + std::to_string(n) + "=" + UpperWord(DecisionWord(verdict.decision));
        if (verdict.reason != DriveReason::None) code += "," + UpperWord(ReasonWord(verdict.reason));
        context_.LogLine(code);
        text += Finding(n, *drive, verdict);
        if (verdict.WouldWrite()) ++toWrite;
    }
    context_.LogLine("CK:E=" + std::to_string(toWrite));
    // A count of 2 reads "2 drives would be updated."; a count of 1 takes the singular.
    text += toWrite == 0 ? "No drive needs this update.\n"
                         : std::to_string(toWrite) + (toWrite == 1 ? " drive" : " drives") + " would be updated.\n";
    context_.ExitCode() = toWrite == 0 ? common::exit_code::kSuccess : common::exit_code::kWouldUpdate;
    Tell(text);
    // Asked only after the findings have been told.
    context_.Terminate();
}

DriveVerdict CheckOnlyRun::Judge(int ordinal, atapi::DriveInfo& drive) {
    const common::FlashOptions& options = context_.Options();
    if (drive.present && drive.updatable) {
        // The drive's entry is selected before the rules are asked, so their reads go to this
        // drive.
        backend_.SelectEntry(backend_.EntryOf(ordinal, drive));
        // SkipFamilyRules bypasses only the family rule, and the strap rule is still asked. When
        // the family rule fails, the strap rule is not asked at all.
        const bool familyPasses = options.SkipFamilyRules || rules_.CheckFamilyRule(drive.slotIndex);
        if (!familyPasses || !rules_.CheckStrapRule(drive.slotIndex))
            return {.decision = DriveDecision::Refuse, .reason = DriveReason::NotAllowed};
    }
    // Drives that are absent or not updatable skip the rules and take the plain verdict.
    return VerdictOf(drive, options);
}

// "  E: 1-0-0-0  KALDORA DVD-RW KD-816S 1.05: update to 1.06"
std::string CheckOnlyRun::Finding(int ordinal, const atapi::DriveInfo& drive, const DriveVerdict& verdict) {
    std::string line = "  " + DriveAddress(backend_, ordinal, drive) + "  " + DriveText(drive.vendor) + " " +
                       DriveText(drive.product) + " " + DriveText(drive.revision) + ": ";
    // Looked up for every decision, though only Update and Repair print it.
    const std::string newRevision = rules_.Slot(drive.slotIndex).newRevision;
    switch (verdict.decision) {
        case DriveDecision::Update: line += "update to " + newRevision; break;
        case DriveDecision::Repair: line += "repair (write " + newRevision + " again)"; break;
        case DriveDecision::Refuse: line += "left alone"; break;
    }
    switch (verdict.reason) {
        case DriveReason::None: break;
        case DriveReason::NotPresent: line += ", the drive does not answer"; break;
        case DriveReason::NotAllowed: line += ", the package is not for this drive"; break;
        case DriveReason::SameFirmware: line += ", it already has this firmware"; break;
        case DriveReason::NewerFirmware: line += ", it has newer firmware"; break;
    }
    if (verdict.asksUser) line += " (the update asks first)";
    return line + "\n";
}

void CheckOnlyRun::Tell(const std::string& text) {
    // With a print sink in the environment the text is printed and no box is shown.
    if (context_.Env().printText) {
        context_.Env().printText(text);
        return;
    }
    // The box goes through the Silence gate, so the run mode decides whether it appears.
    context_.Messages().Show(common::Gate::Silence, {.text = text,
                                                     .caption = "Check",
                                                     .buttons = ui::MessageButtons::Ok,
                                                     .icon = ui::MessageIcon::Information,
                                                     .topmost = true,
                                                     .owner = owner_});
}

}  // namespace app
