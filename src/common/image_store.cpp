/*
 * Hands out the package's firmware images by slot. Each slot's start and size are read from the
 * block's decimal fields and checked against the image area. A clear slot is returned as a view
 * into the area. An enciphered slot is deciphered once, under its own once_flag, into a buffer the
 * store keeps. PrepareInBackground makes the same Image calls on the store's thread, and the
 * destructor joins that thread before the buffers go.
 */
#include "common/image_store.h"

#include <algorithm>

#include "cipher/rijndael.h"
#include "common/config_decoder.h"

namespace common {
namespace {

struct Extent {
    std::size_t start = 0;
    std::size_t size = 0;
};

// Slot n maps to index n - 1 of the start and size arrays, so every caller must pass a slot that
// ValidSlot has accepted first.
Extent ExtentOf(const ConfigBlock& block, int slot) {
    const auto n = static_cast<std::size_t>(slot - 1);
    return {.start = DecimalField(block.ImageStarts[n].Digits), .size = DecimalField(block.ImageSizes[n].Digits)};
}

bool ValidSlot(int slot) { return slot >= 1 && slot <= static_cast<int>(kImageSlots); }

}  // namespace

ImageStore::~ImageStore() {
    if (preparing_.joinable()) preparing_.join();
}

bool ImageStore::SlotInside(int slot) const {
    if (!ValidSlot(slot)) return false;
    const Extent extent = ExtentOf(block_, slot);
    const std::size_t touched = Enciphered() ? CipheredLength(extent.size) : extent.size;
    // The start is checked before the subtraction, so start + touched can never overflow. For
    // example, a start of 0x100 with touched equal to the whole area fails, since touched exceeds
    // kImageAreaSize - 0x100.
    return extent.start <= kImageAreaSize && touched <= kImageAreaSize - extent.start;
}

std::span<const std::uint8_t> ImageStore::Image(int slot) {
    if (!SlotInside(slot)) return {};
    const Extent extent = ExtentOf(block_, slot);
    if (!Enciphered()) return std::span<const std::uint8_t>(block_.ImageArea).subspan(extent.start, extent.size);
    const auto n = static_cast<std::size_t>(slot - 1);
    // Each slot has its own flag, so deciphering one slot never holds up a request for another.
    std::call_once(once_[n], [this, slot] { Decipher(slot); });
    return deciphered_[n];
}

// AES-128 ECB with the key of the key table over floor(size / 16) + 1 blocks, as the packer
// enciphered them, into the slot's own buffer; the image is the first BIN_SIZEn bytes of it.
void ImageStore::Decipher(int slot) {
    const Extent extent = ExtentOf(block_, slot);
    std::vector<std::uint8_t>& image = deciphered_[static_cast<std::size_t>(slot - 1)];
    // The full cipher length is deciphered first and then trimmed to BIN_SIZEn, which drops the
    // bytes of the extra block.
    image.resize(CipheredLength(extent.size));
    const auto key = ImageKey(area_);
    const std::uint8_t chain[16] = {};
    cipher::CRijndael cipher;
    cipher.SetKey(key.data(), chain, 16, 16);
    cipher.DecryptBuffer(block_.ImageArea.data() + extent.start, image.data(), image.size(), cipher::CRijndael::ECB);
    image.resize(extent.size);
}

void ImageStore::PrepareInBackground(int count) {
    // joinable stays true until the destructor joins, so any later call does nothing, even one
    // made after the thread has finished.
    if (!Enciphered() || preparing_.joinable()) return;
    count = std::clamp(count, 0, static_cast<int>(kImageSlots));
    preparing_ = std::thread([this, count] {
        for (int slot = 1; slot <= count; ++slot) Image(slot);
    });
}

}  // namespace common
