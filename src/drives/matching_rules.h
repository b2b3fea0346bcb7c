#pragma once
// The judgement of every drive of the active back-end against the revision rules of the
// configuration block: may this package update it (`updatable`), with which image slot
// (`slotIndex`), and how its revision stands against the slot's new one (`driveNewer`,
// `sameRevision`, `downgradeWarning`). The verdicts go into the drives' DriveInfo records.
//
// A slot's group of eight rules is tried rule by rule; a rule passes when the drive's vendor and
// product collate equal to the rule's, its revision lies in the rule's range (ordinal), its bus
// type is the rule's, and the slot's extra rules pass: the OEM tag, the firmware family, the
// hardware strap and the loader and board tags. The first slot with a passing rule wins. An
// unfilled placeholder as the first rule of a group lets the slot pass at once.
//
// The family, strap and tag rules and the version-scheme probe address the drive through the
// back-end's rule device (the storage stack's drive object). Where a back-end has none, those
// rules pass and the probe counts as unanswered.

#include <cstdint>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/flash_options.h"
#include "drives/update_backend.h"
#include "drives/drive_checks.h"
#include "drives/verified_drives.h"
#include "os/clock.h"
#include "os/collation.h"

namespace common {
struct ConfigBlock;
}

namespace drives {

// Bytes 84..87 of the standard INQUIRY reply of the drives of the second OEM.
inline constexpr std::string_view kOemTag = "KIRO";

class MatchingRules {
public:
    MatchingRules(UpdateBackend& backend, common::ConfigBlock& block, const common::FlashOptions& options,
                  const os::Collation& collation, os::Clock& clock);

    // Judges every drive of the back-end.
    void MatchDrives();

    // Where the repair of a half-written drive finds a slot's image (1-based slot) as stored
    // after start-up. Without one, no drive is offered a repair.
    using SlotImageSource = std::function<std::span<const std::uint8_t>(int slot)>;
    void SetSlotImageSource(SlotImageSource source) { slotImage_ = std::move(source); }
    // The drives whose update in this run ended verified: no repair check reads their flash.
    void SetVerifiedDrives(VerifiedDrives drives) { verified_ = std::move(drives); }

    // The rules of image slot `slotIndex` (0-based) for the drive selected in the drive object.
    bool CheckFamilyRule(int slotIndex);
    bool CheckStrapRule(int slotIndex);
    bool CheckLoaderTag(int slotIndex, bool required);
    bool CheckBoardTag(int slotIndex, bool required);

    // True when the drive must be switched off completely after its update: its boot-code
    // version (trimmed) begins with the listed one and its product is one of the listed products.
    static bool NeedsPowerCycle(std::string_view product, std::string_view bootVersion);

    // What the rules read of image slot `slotIndex` (0-based). An index outside the slots gives
    // a slot of class "B", kind " " and no new revision.
    struct SlotFacts {
        char slotClass = 'B';
        char slotKind = ' ';
        std::string newRevision;  // the NEW_FWn value
    };
    SlotFacts Slot(int slotIndex) const;

private:

    // `anyRevision`: the revision range is not checked (the repair of a half-written drive).
    bool RuleTest(const atapi::DriveInfo& drive, int slotIndex, int ruleIndex, bool oemTagged,
                  bool anyRevision = false);
    // A drive that no rule accepts, waiting for the repair check.
    struct PendingRepair {
        int ordinal = 0;
        bool oemTagged = false;
        bool specialModel = false;
        int slotIndex = -1;  // the slot whose image its flash is compared with next
    };
    // Makes each drive updatable as a repair when it reports a slot's new revision exactly,
    // passes a rule of that slot in all but the revision, and its flash holds the first bank of
    // the slot's image but not the rest (FlashDiffersFromSlot). The drives' flashes are compared
    // at once, slot by slot; each drive sees the same commands as if it were checked alone.
    void OfferRepairs(std::vector<PendingRepair> pending);
    // The first slot from `from` on whose new revision the drive (selected in the rule device)
    // reports and one of whose rules it passes but for the revision; -1 when there is none.
    int NextRepairSlot(const atapi::DriveInfo& drive, bool oemTagged, int from);
    void MarkRepair(atapi::DriveInfo& drive, int slotIndex);
    std::string_view NewRevisionOf(const std::string& slotRevision) const;
    void Classify(atapi::DriveInfo& drive, int slotIndex);
    bool ReadOemTag();
    std::string_view DriveRevision(const atapi::DriveInfo& drive) const;
    std::string_view BusOf(const atapi::DriveInfo& drive);
    // Revisions in their 7-character form: extended-revision mode on a back-end that reads them.
    bool LongRevisions() const;
    int SlotCount() const;

    UpdateBackend& backend_;
    common::ConfigBlock& block_;
    const common::FlashOptions& options_;
    const os::Collation& collation_;
    os::Clock& clock_;
    std::optional<DriveChecks> checks_;  // with the storage stack's drive object only
    SlotImageSource slotImage_;
    VerifiedDrives verified_;
};

}  // namespace drives
