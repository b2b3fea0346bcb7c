// The configuration block as the program reads it at start-up: the fuzz input replaces the block
// in front of the image area (texts, rules, options, slot descriptors and slot blocks) and the
// start of the image area; the decoder must refuse or accept it without reading out of bounds,
// and every image it accepts is deciphered in place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "common/image_store.h"
#include "fuzz/region_fixture.h"

namespace {

constexpr std::size_t kHeaderSize = offsetof(common::ConfigBlock, ImageArea);
constexpr std::size_t kImageBytes = 4096;  // enough for the small images a fuzzer builds

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto regions = fuzz::EmptyRegions();
    static const auto pristine = fuzz::EmptyRegions();
    common::ConfigBlock& block = regions->Config;
    // Only the parts a run can change are reset: the header and the head of the image area.
    std::memcpy(&block, &pristine->Config, kHeaderSize);
    std::fill_n(block.ImageArea.begin(), kImageBytes, std::uint8_t{0});

    auto* header = reinterpret_cast<std::uint8_t*>(&block);
    const std::size_t headerBytes = std::min(size, kHeaderSize);
    std::memcpy(header, data, headerBytes);
    if (size > kHeaderSize) std::memcpy(block.ImageArea.data(), data + kHeaderSize, std::min(size - kHeaderSize, kImageBytes));

    common::FlashOptions options;
    common::ConfigError error;
    if (!common::DecodeConfigBlock(block, options, error)) return 0;
    fuzz::CheckImageSlots(block, options);
    common::ImageStore images(block, regions->Executables, options);
    for (int slot = 1; slot <= options.ImageCount; ++slot) {
        // The rest of the program reads the image bytes; then the area is left as the next input
        // expects it.
        const common::ImageSlot image = common::ImageSlotAt(block, slot);
        const std::span<const std::uint8_t> bytes = images.Image(slot);
        if (bytes.size() != image.size) std::abort();  // the decoder accepted a slot the store refuses
        volatile std::uint8_t sink = 0;
        if (!bytes.empty()) sink = static_cast<std::uint8_t>(bytes.front() ^ bytes.back());
        (void)sink;
        const std::size_t length = options.ImagesEnciphered ? common::CipheredLength(image.size) : image.size;
        std::fill_n(image.start, length, std::uint8_t{0});
    }
    return 0;
}
