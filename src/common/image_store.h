#pragma once
// The package's firmware images as the update writes them. The image area in the program's data
// is never changed: an enciphered slot is deciphered once, the first time any thread asks for it
// (or ahead of time on a thread of the store's own), into a buffer the store keeps for the run;
// every later request gets the same bytes. Slots stored in the clear, and an image the command
// line loaded, are handed out as the area holds them.

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "common/config_block.h"
#include "common/flash_options.h"

namespace common {

class ImageStore {
public:
    // Over the run's block and executable area (which holds the key). `options` is read when a
    // slot is first asked for: whether the images are enciphered, and whether the command line
    // put an external image in their place. All three outlive the store.
    ImageStore(const ConfigBlock& block, const ExecutableArea& area, const FlashOptions& options)
        : block_(block), area_(area), options_(options) {}
    // Waits for the deciphering begun by PrepareInBackground.
    ~ImageStore();
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;

    // True when slot n = 1..4 and its bytes (with the extra cipher block when enciphered) lie
    // inside the image area. The decoder refuses a block whose slots 1..ImageCount do not.
    bool SlotInside(int slot) const;

    // Slot n's image, BIN_SIZEn bytes: deciphered when the package stores it enciphered. Empty
    // when the slot lies outside the area. Any thread; a caller that asks while the slot is being
    // deciphered waits for it. The bytes stay valid as long as the store.
    std::span<const std::uint8_t> Image(int slot);

    // Deciphers slots 1..`count` on a thread of the store's own, so that the user-interface
    // thread does not; does nothing when there is nothing to decipher. Once per store.
    void PrepareInBackground(int count);

private:
    bool Enciphered() const { return options_.ImagesEnciphered && !options_.ExternalImage; }
    void Decipher(int slot);

    const ConfigBlock& block_;
    const ExecutableArea& area_;
    const FlashOptions& options_;
    std::array<std::once_flag, kImageSlots> once_;
    std::array<std::vector<std::uint8_t>, kImageSlots> deciphered_;
    std::thread preparing_;
};

}  // namespace common
