/*
 * Turns a drive's facts and the run's options into one decision. The checks run in a fixed order:
 * absent, not updatable, repair, same revision, newer revision. The first that applies decides.
 * The word functions map each enum value to its log word.
 */
#include "app/drive_verdict.h"

namespace app {

DriveVerdict VerdictOf(const atapi::DriveInfo& drive, const common::FlashOptions& options) {
    if (!drive.present) return {.decision = DriveDecision::Refuse, .reason = DriveReason::NotPresent};
    if (!drive.updatable) return {.decision = DriveDecision::Refuse, .reason = DriveReason::NotAllowed};
    // A drive on the new revision whose flash is not the package's image is written again.
    if (drive.repair) return {.decision = DriveDecision::Repair};
    if (drive.sameRevision) {
        if (options.RefuseSameVersion) return {.decision = DriveDecision::Refuse, .reason = DriveReason::SameFirmware};
        return {.decision = DriveDecision::Update, .reason = DriveReason::SameFirmware, .asksUser = options.WarnIfSame};
    }
    // ForceFlash skips this block, so a newer drive is updated with reason NewerFirmware and
    // without a question.
    if (drive.driveNewer && !options.ForceFlash) {
        if (drive.downgradeWarning == 1)
            return {.decision = DriveDecision::Update, .reason = DriveReason::NewerFirmware, .asksUser = true};
        // A run that closes its messages by itself passes a newer drive by without asking.
        if (options.AutoCloseMessages) return {.decision = DriveDecision::Refuse, .reason = DriveReason::NewerFirmware};
    }
    return {.decision = DriveDecision::Update, .reason = drive.driveNewer ? DriveReason::NewerFirmware : DriveReason::None};
}

std::string_view DecisionWord(DriveDecision decision) {
    switch (decision) {
        case DriveDecision::Update: return "update";
        case DriveDecision::Repair: return "repair";
        case DriveDecision::Refuse: return "refuse";
    }
    // Reached only for a value outside the enumerators.
    return "refuse";
}

std::string_view ReasonWord(DriveReason reason) {
    switch (reason) {
        case DriveReason::None: return "";
        case DriveReason::NotPresent: return "not-present";
        case DriveReason::NotAllowed: return "not-allowed";
        case DriveReason::SameFirmware: return "same-firmware";
        case DriveReason::NewerFirmware: return "newer-firmware";
    }
    return "";
}

}  // namespace app
