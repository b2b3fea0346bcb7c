#include "drives/repair_check.h"

#include <span>
#include <vector>

#include "atapi/flash_compare.h"
#include "common/packaging_scheme.h"

namespace drives {

bool FlashDiffersFromSlot(atapi::AtapiDevice& device, const common::ImageSlot& slot, std::span<const std::uint8_t> packed,
                          const common::FlashOptions& options, bool specialModel) {
    if (packed.empty() || packed.size() != slot.size || slot.slotKind != 'B' || specialModel || options.ExternalImage)
        return false;
    const auto size = static_cast<std::int32_t>(packed.size());
    const atapi::ImageRoute route{.bootTimeFallback = options.BootTimeFallback};
    // The flash holds the image as the worker writes it: unscrambled where the worker unscrambles,
    // which takes a copy of the package's bytes.
    std::vector<std::uint8_t> unscrambled;
    std::span<const std::uint8_t> image = packed;
    if (atapi::WorkerUnscrambles(packed.data(), size, route)) {
        unscrambled.assign(packed.begin(), packed.end());
        common::ScrambleImage(unscrambled, slot.slotBlock,
                              common::ScrambleKeyByte(std::span<const char>(slot.newRevision.data(), slot.newRevision.size())));
        image = unscrambled;
    }
    // The signature of a banked transfer that failed after its first commit: bank 0 (with the
    // identity) is the package's, a later part is not. A drive that holds other firmware of the
    // same revision differs in bank 0 already and is left as the rules judged it. The boot range
    // counts as tolerated, since whether the boot area was written is decided per update.
    constexpr std::int32_t kFirstBank = 64 * 1024;
    if (size <= kFirstBank) return false;
    if (atapi::CompareFlashWithImage(device, image.data(), kFirstBank, false) != atapi::FlashComparison::Matches)
        return false;
    return atapi::CompareFlashWithImage(device, image.data(), size, false) == atapi::FlashComparison::Differs;
}

}  // namespace drives
