/*
 * Decides, for each drive the back-end lists, whether a rule of some image slot in the
 * configuration block accepts it. For an accepted drive it records that slot and how the drive's
 * revision stands against the slot's new one. For drives no rule accepts, it offers a repair when
 * their flash holds only the first part of a slot's image. MatchDrives runs the pass: it reads the
 * OEM tag, tries slots and their rules in order through RuleTest, and hands the first passing slot
 * to Classify. Leftover drives go as one batch to OfferRepairs, which asks NextRepairSlot for
 * candidate slots round by round. The rule device's selected drive is shared state: steps select a
 * drive on it before asking, and OfferRepairs puts the earlier selection back.
 */
#include "drives/matching_rules.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "atapi/product_data.h"
#include "common/config_block.h"
#include "common/config_decoder.h"
#include "drives/product_lists.h"
#include "drives/repair_check.h"
#include "drives/revision_compare.h"
#include "drives/rule_text.h"

namespace drives {
namespace {

using rule_text::Field;
using rule_text::Trim;

// The reply is cleared and requested at this length; the OEM tag read at kOemTagOffset must lie
// inside it, and with the 4-byte tag it ends at byte 88.
constexpr int kInquiryLength = 96;
constexpr std::size_t kOemTagOffset = 84;
// Byte of the storage-property reply that BusOf reads as the bus type; only the value kBusTypeUsb
// gives "EXT", any other value gives "INT".
constexpr std::size_t kBusTypeOffset = 28;
constexpr std::uint8_t kBusTypeUsb = 7;
// Only whether the ReadBuffer probe succeeds is used, not the bytes it returns.
constexpr std::uint32_t kProbeLength = 64;

// Both overloads hand Field the field's declared size N along with the width the rules compare, so
// one call reads fixed arrays and std::array alike.
template <std::size_t N>
std::string_view FieldOf(const std::array<char, N>& field, std::size_t width) {
    return Field(field.data(), N, width);
}

template <std::size_t N>
std::string_view FieldOf(const char (&field)[N], std::size_t width) {
    return Field(field, N, width);
}

// A rule field that is blank after trimming is a wildcard: the check that would use it is skipped.
bool Wildcard(std::string_view field) { return Trim(field).empty(); }

// The packaging tool leaves unused rules as "#FLSH" and two digits with "#" in the revision,
// vendor and product fields; a reset for an external image writes the same three. The bus field
// is not part of the mark: a reset leaves it as it was.
bool Placeholder(const common::RevisionRule& rule) {
    // Only the prefix "#FLS" of the low revision and the first character of the other three fields
    // are tested, so the digits that follow the mark do not matter.
    return FieldOf(rule.LowRevision, 8).starts_with("#FLS") && rule.HighRevision[0] == '#' && rule.Vendor[0] == '#' &&
           rule.Product[0] == '#';
}

}  // namespace

MatchingRules::MatchingRules(UpdateBackend& backend, common::ConfigBlock& block, const common::FlashOptions& options,
                             const os::Collation& collation, os::Clock& clock)
    : backend_(backend), block_(block), options_(options), collation_(collation), clock_(clock) {
    // checks_ exists only when the back-end has a rule device at construction; without it the
    // family, strap and tag checks below all return true.
    if (atapi::AtapiDevice* device = backend_.RuleDevice()) checks_.emplace(*device, collation, clock);
}

bool MatchingRules::LongRevisions() const {
    // Both must hold; otherwise drive and rule revisions are read in their 4-character form.
    return options_.ExtendedRevisions && backend_.Traits().longRevisions;
}

// Clamped so a negative or oversized ImageCount cannot index past the block's slots; an ImageCount
// of 0 tries no slot, so no drive passes by rule.
int MatchingRules::SlotCount() const { return std::clamp(options_.ImageCount, 0, static_cast<int>(common::kImageSlots)); }

MatchingRules::SlotFacts MatchingRules::Slot(int slotIndex) const {
    // An index outside the slots gives the default SlotFacts, whose empty new revision makes
    // NextRepairSlot skip it.
    if (slotIndex < 0 || slotIndex >= static_cast<int>(common::kImageSlots)) return {};
    // ImageSlotAt counts slots from 1, while the rules count them from 0.
    const common::ImageSlot slot = common::ImageSlotAt(block_, slotIndex + 1);
    return {.slotClass = slot.slotClass, .slotKind = slot.slotKind, .newRevision = slot.newRevision};
}

std::string_view MatchingRules::DriveRevision(const atapi::DriveInfo& drive) const {
    // Long form: the first 7 characters of extendedRevision, trimmed. Short form: 4 characters,
    // untrimmed. RuleTest reads the rule's revisions the same way, so both sides compare in one
    // form.
    if (LongRevisions()) return Trim(FieldOf(drive.extendedRevision, 7));
    return FieldOf(drive.revision, 4);
}

void MatchingRules::MatchDrives() {
    const int count = backend_.DriveCount();
    atapi::AtapiDevice* device = backend_.RuleDevice();
    std::vector<PendingRepair> pending;
    for (int n = 0; n < count; ++n) {
        atapi::DriveInfo* drive = backend_.DriveByOrdinal(n);
        // A missing record is skipped, and the rule device is not pointed at that ordinal.
        if (drive == nullptr) continue;

        bool oemTagged = false;
        if (device != nullptr) {
            // The rule device is pointed at drive n before the OEM inquiry and before RuleTest,
            // whose family, strap and tag checks address the selected drive.
            device->SelectDrive(n);
            if (options_.CheckOemTag) oemTagged = ReadOemTag();
        }
        // An absent drive is not updatable and never becomes a repair candidate.
        if (!drive->present) {
            drive->updatable = false;
            continue;
        }
        if (backend_.Traits().writesAbnormalUnits &&
            rule_text::Contains(rule_text::Upper(FieldOf(drive->identity, 32)), "ABNORMAL")) {
            drive->updatable = true;
            drive->downgradeWarning = 0;
            drive->sameRevision = false;
            continue;
        }

        // Cleared before the search, so a drive that passes no rule ends up not updatable.
        drive->updatable = false;
        drive->repair = false;
        // The inner break ends a slot's rules at the first pass, and the outer condition then ends
        // the slots. For example, a drive that passes rule 3 of slot 0 and rule 0 of slot 1 gets
        // slot 0.
        for (int r = 0; r < SlotCount() && !drive->updatable; ++r) {
            for (int k = 0; k < static_cast<int>(common::kRulesPerGroup); ++k) {
                if (!RuleTest(*drive, r, k, oemTagged)) continue;
                drive->updatable = true;
                Classify(*drive, r);
                break;
            }
        }
        // A repair needs a rule device to read flash, a source of slot images, and a drive not
        // already verified in this run.
        if (!drive->updatable && device != nullptr && slotImage_ && !verified_.Contains(*drive)) {
            // The identity array need not end in a null, so strnlen bounds the view to the array.
            const std::string_view identity(drive->identity, strnlen(drive->identity, sizeof drive->identity));
            pending.push_back({.ordinal = n,
                               .oemTagged = oemTagged,
                               .specialModel = identity.find(atapi::product_data::kSpecialModel) != std::string_view::npos});
        }
    }
    if (!pending.empty()) OfferRepairs(std::move(pending));
}

// A banked update commits its first bank, which carries the identity, before the others: when a
// later bank fails, the drive reports the new revision over a mixed image. Running the package
// again finds it here, since the revision rules alone would turn it away.
//
// The comparisons of the drives run at once, round by round: in each round every drive still
// waiting has its next candidate slot's rules asked (on the rule device, one drive after the
// other), then the flashes of all of them are compared together. The drives' records are
// changed only here, on this thread, and the rule device is left with the drive it had selected.
void MatchingRules::OfferRepairs(std::vector<PendingRepair> pending) {
    // pending is non-empty only when MatchDrives found a rule device, which is what this
    // dereference relies on.
    atapi::AtapiDevice& device = *backend_.RuleDevice();
    const std::int16_t selected = device.CurrentIndex();
    while (!pending.empty()) {
        std::vector<PendingRepair> compared;
        std::vector<RepairComparison> comparisons;
        for (PendingRepair& repair : pending) {
            SelectUnlessSelected(device, repair.ordinal);
            // slotIndex starts at -1, so the first round searches from slot 0, and each later
            // round resumes after the slot compared last. A drive with no further slot gets -1 and
            // drops out.
            repair.slotIndex = NextRepairSlot(*backend_.DriveByOrdinal(repair.ordinal), repair.oemTagged, repair.slotIndex + 1);
            if (repair.slotIndex < 0) continue;
            compared.push_back(repair);
            comparisons.push_back({.ordinal = repair.ordinal,
                                   .slot = common::ImageSlotAt(block_, repair.slotIndex + 1),
                                   .image = slotImage_(repair.slotIndex + 1),
                                   .specialModel = repair.specialModel});
        }
        // comparisons[i] belongs to compared[i], since both are filled together.
        CompareDrivesWithSlots(backend_, device, clock_, options_, comparisons);
        pending.clear();
        for (std::size_t i = 0; i < compared.size(); ++i) {
            // If the flash does not differ from this slot's image, the drive tries its next
            // candidate in the following round. For example, a drive with candidate slots 1 and 3
            // that shows no difference at slot 1 is compared with slot 3 next.
            if (!comparisons[i].differs) {
                pending.push_back(compared[i]);
                continue;
            }
            // Selected first because Classify, inside MarkRepair, probes the selected drive.
            SelectUnlessSelected(device, compared[i].ordinal);
            MarkRepair(*backend_.DriveByOrdinal(compared[i].ordinal), compared[i].slotIndex);
        }
    }
    // If the earlier index was negative or cannot be selected again, the drive is closed instead.
    if (device.CurrentIndex() != selected && (selected < 0 || !device.SelectDrive(selected))) device.CloseDrive();
}

int MatchingRules::NextRepairSlot(const atapi::DriveInfo& drive, bool oemTagged, int from) {
    for (int r = from; r < SlotCount(); ++r) {
        // Kept in a local string because NewRevisionOf returns a view into it.
        const std::string newRevision = Slot(r).newRevision;
        const std::string_view next = NewRevisionOf(newRevision);
        // A repair requires the drive to report exactly the slot's new revision, compared
        // ordinally.
        if (next.empty() || rule_text::OrdinalCompare(DriveRevision(drive), next) != 0) continue;
        for (int k = 0; k < static_cast<int>(common::kRulesPerGroup); ++k)
            if (RuleTest(drive, r, k, oemTagged, true)) return r;
    }
    return -1;
}

void MatchingRules::MarkRepair(atapi::DriveInfo& drive, int slotIndex) {
    drive.updatable = true;
    // Classify sets slotIndex and the revision verdict first; the lines after it override that
    // verdict, so a repair never counts as same, newer or downgrading.
    Classify(drive, slotIndex);
    drive.repair = true;
    drive.sameRevision = false;
    drive.driveNewer = false;
    drive.downgradeWarning = 0;
}

std::string_view MatchingRules::NewRevisionOf(const std::string& slotRevision) const {
    // substr on a shorter string takes what there is; a two-character new revision gives a
    // two-character view.
    return LongRevisions() ? Trim(std::string_view(slotRevision).substr(0, 7)) : std::string_view(slotRevision).substr(0, 4);
}

bool MatchingRules::ReadOemTag() {
    atapi::AtapiDevice& device = *backend_.RuleDevice();
    // Cleared first, so a reply that writes nothing leaves zeros at the tag offset rather than
    // earlier bytes.
    std::memset(device.ReplyBuffer(), 0, kInquiryLength);
    device.Commands().Inquiry(false, false, 0, kInquiryLength);
    return std::memcmp(device.ReplyBuffer() + kOemTagOffset, kOemTag.data(), kOemTag.size()) == 0;
}

std::string_view MatchingRules::BusOf(const atapi::DriveInfo& drive) {
    atapi::AtapiDevice* device = backend_.RuleDevice();
    if (device == nullptr) return {};
    std::array<std::uint8_t, 40> query{};  // property 0 (device descriptor), query type 0 (standard)
    // Any failed query gives an empty bus, which RuleTest treats as not matching a rule that names
    // a bus.
    if (!device->QueryStorageProperty(drive.rootPath, query)) return {};
    return query[kBusTypeOffset] == kBusTypeUsb ? "EXT" : "INT";
}

bool MatchingRules::RuleTest(const atapi::DriveInfo& drive, int slotIndex, int ruleIndex, bool oemTagged,
                             bool anyRevision) {
    const common::RevisionRule& rule = block_.RevisionRules[static_cast<std::size_t>(slotIndex)][static_cast<std::size_t>(ruleIndex)];
    const bool longRevisions = LongRevisions();
    const std::string_view low = longRevisions ? Trim(FieldOf(rule.LowRevision, 7)) : FieldOf(rule.LowRevision, 4);
    const std::string_view high = longRevisions ? Trim(FieldOf(rule.HighRevision, 7)) : FieldOf(rule.HighRevision, 4);
    const std::string_view vendor = FieldOf(rule.Vendor, 8);
    const std::string_view product = FieldOf(rule.Product, 16);
    const std::string_view extraCode = FieldOf(rule.ExtraCode, 3);

    const std::string_view revision = DriveRevision(drive);
    const std::string_view driveVendor = FieldOf(drive.vendor, 8);
    const std::string_view driveProduct = FieldOf(drive.product, 16);
    // The bus is queried only when the rule names one, so rules without one cost no storage query.
    const std::string_view bus = Wildcard(extraCode) ? std::string_view{} : BusOf(drive);

    // Honoured only as rule 0, and before every other check, so a placeholder slot accepts any
    // drive.
    if (ruleIndex == 0 && Placeholder(rule)) return true;

    // Vendor and product compare through the OS collation; revisions and bus compare ordinally.
    const auto collatesEqual = [this](std::string_view a, std::string_view b) {
        return rule_text::CollatingCompare(collation_, a, b) == 0;
    };
    if (!Wildcard(vendor) && !collatesEqual(driveVendor, vendor)) return false;
    if (!Wildcard(product) && !collatesEqual(driveProduct, product)) return false;
    // The range is inclusive at both ends: with low "A100" and high "A105", "A105" passes and
    // "A106" fails.
    if (!anyRevision && !Wildcard(low) && rule_text::OrdinalCompare(revision, low) < 0) return false;
    if (!anyRevision && !Wildcard(high) && rule_text::OrdinalCompare(revision, high) > 0) return false;
    // Off the storage stack the bus is unknown: a rule naming one never matches there.
    if (!Wildcard(extraCode) && (bus.empty() || rule_text::OrdinalCompare(bus, extraCode) != 0)) return false;

    const SlotFacts slot = Slot(slotIndex);
    if (options_.CheckOemTag) {
        // With the OEM-tag option on, kind '4' takes only tagged drives and kind '5' only untagged
        // ones; other kinds ignore the tag.
        if (slot.slotKind == '4' && !oemTagged) return false;
        if (slot.slotKind == '5' && oemTagged) return false;
    }
    // Only the family rule can be switched off by option. The loader tag is required only for kind
    // 'B' class 'P', and the board tag only for kind 'B' class 'E'.
    if (!options_.SkipFamilyRules && !CheckFamilyRule(slotIndex)) return false;
    if (!CheckStrapRule(slotIndex)) return false;
    if (!CheckLoaderTag(slotIndex, slot.slotKind == 'B' && slot.slotClass == 'P')) return false;
    if (!CheckBoardTag(slotIndex, slot.slotKind == 'B' && slot.slotClass == 'E')) return false;
    return true;
}

void MatchingRules::Classify(atapi::DriveInfo& drive, int slotIndex) {
    drive.slotIndex = static_cast<std::uint16_t>(slotIndex);
    const std::string newRevision = Slot(slotIndex).newRevision;
    const std::string_view next = NewRevisionOf(newRevision);

    drive.downgradeWarning = 0;
    drive.sameRevision = false;
    drive.driveNewer = false;

    atapi::AtapiDevice* device = backend_.RuleDevice();
    // Without a rule device the probe counts as unanswered; CompareRevisions receives only whether
    // it succeeded.
    const bool structured = device != nullptr && device->Commands().ReadBuffer(1, 1, 0, kProbeLength);
    const RevisionVerdict verdict = CompareRevisions(DriveRevision(drive), next, structured, LongRevisions(), collation_);
    if (verdict.driveNewer) {
        drive.driveNewer = true;
        // A warning is raised only when the drive is newer and WarnIfNewer is set.
        if (options_.WarnIfNewer) drive.downgradeWarning = 1;
    }
    drive.sameRevision = verdict.sameRevision;
}

bool MatchingRules::CheckFamilyRule(int slotIndex) {
    return !checks_ || checks_->CheckFamilyRule(Slot(slotIndex).slotClass);
}

bool MatchingRules::CheckStrapRule(int slotIndex) {
    return !checks_ || checks_->CheckStrapRule(Slot(slotIndex).slotClass);
}

// Neither tag check uses the slot index; only `required` is passed on.
bool MatchingRules::CheckLoaderTag(int, bool required) { return !checks_ || checks_->CheckTag(kLoaderTag, required); }

bool MatchingRules::CheckBoardTag(int, bool required) { return !checks_ || checks_->CheckTag(kBoardTag, required); }

bool MatchingRules::NeedsPowerCycle(std::string_view product, std::string_view bootVersion) {
    // The boot version is trimmed before the prefix test, and a product shorter than 16 characters
    // never matches. The first 16 characters must equal a listed entry with its padding, e.g.
    // "COMBO ZC-310    ".
    if (!Trim(bootVersion).starts_with(product_lists::kPowerCycleBootVersion) || product.size() < 16) return false;
    const std::string_view identification = product.substr(0, 16);
    return std::ranges::find(product_lists::kPowerCycleProducts, identification) !=
           product_lists::kPowerCycleProducts.end();
}

}  // namespace drives
