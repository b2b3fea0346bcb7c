#pragma once
// A drive left half-written by a failed banked update: its first bank, which carries the
// identity, was committed, so it already reports the package's new revision, but its flash does
// not read back as the package's image. Running the package again offers it the update as a
// repair instead of turning it away for its revision.

#include <cstdint>
#include <span>
#include <vector>

#include "atapi/atapi_device.h"
#include "common/config_decoder.h"
#include "common/flash_options.h"
#include "os/clock.h"

namespace drives {

class UpdateBackend;

// True when the flash of the drive selected in `device` holds the first 64 KiB bank of `slot`'s
// image as the flash worker writes it (unscrambled where the worker unscrambles) but differs
// after it. False when it matches, when bank 0 differs too (other firmware), when it cannot be
// read, and for images that do not go through WRITE BUFFER (tagged downloads, the special model,
// an external image), whose flash this check cannot judge.
// `image` is the slot's image as the package holds it (deciphered, still scrambled).
bool FlashDiffersFromSlot(atapi::AtapiDevice& device, const common::ImageSlot& slot, std::span<const std::uint8_t> image,
                          const common::FlashOptions& options, bool specialModel);

// Selects the drive of `ordinal` in `device` unless it is selected already: selecting reopens
// the drive, which the comparisons, going back and forth between drives, do not need.
void SelectUnlessSelected(atapi::AtapiDevice& device, int ordinal);

// One drive's comparison of its flash with a slot's image, and its verdict.
struct RepairComparison {
    int ordinal = 0;  // the drive, by the back-end's ordinal
    common::ImageSlot slot;
    std::span<const std::uint8_t> image;
    bool specialModel = false;
    bool differs = false;  // FlashDiffersFromSlot's verdict, once compared
};

// Compares several drives at once: reading a whole flash back takes a while, and each drive
// answers on its own. The first comparison runs on the calling thread through `ruleDevice` (its
// drive selected there); every other one on a thread of the run (`clock`) through a drive object
// of its own, which the back-end opens on the calling thread beforehand. Returns once every
// comparison has its verdict; an exception of one is thrown again here after all have ended.
// Nothing else may use `ruleDevice` meanwhile.
void CompareDrivesWithSlots(UpdateBackend& backend, atapi::AtapiDevice& ruleDevice, os::Clock& clock,
                            const common::FlashOptions& options, std::span<RepairComparison> comparisons);

}  // namespace drives
