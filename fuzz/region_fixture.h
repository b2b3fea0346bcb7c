#pragma once
// What the fuzz harnesses of the configuration block share: the embedded regions on the heap,
// and a checked view of the image area. AddressSanitizer cannot see an access that stays inside
// the 4 MiB image area but outside an image, so the harness checks every slot the decoder
// accepted against the area itself and stops the run when one does not fit.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/config_decoder.h"
#include "common/empty_regions.h"

namespace fuzz {

inline std::unique_ptr<common::EmbeddedRegions> EmptyRegions() {
    auto regions = std::make_unique<common::EmbeddedRegions>();
    common::FillEmptyRegions(*regions);
    return regions;
}

[[noreturn]] inline void Fault(const char* what, int slot) {
    std::fprintf(stderr, "image slot %d: %s\n", slot, what);
    std::abort();
}

// Every slot 1..ImageCount lies inside the image area, with its cipher block when the images
// are stored enciphered.
inline void CheckImageSlots(common::ConfigBlock& block, const common::FlashOptions& options) {
    const std::uint8_t* area = block.ImageArea.data();
    const std::uint8_t* areaEnd = area + block.ImageArea.size();
    for (int slot = 1; slot <= options.ImageCount; ++slot) {
        const common::ImageSlot image = common::ImageSlotAt(block, slot);
        if (image.start < area || image.start > areaEnd) Fault("starts outside the image area", slot);
        const std::size_t length = options.ImagesEnciphered ? common::CipheredLength(image.size) : image.size;
        if (length > static_cast<std::size_t>(areaEnd - image.start)) Fault("runs past the image area", slot);
    }
}

}  // namespace fuzz
