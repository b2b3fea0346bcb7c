#pragma once
// Synthetic drive firmware images for the demo, the tests and the benchmarks: seeded noise that
// stands in for code, with the drive's identification template (standard INQUIRY data naming
// vendor, product and revision) where a drive and the updater look for it. The same inputs give
// the same bytes on every build and every host: demo packages, scripts and tests rely on that.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image_maker {

using Bytes = std::vector<std::uint8_t>;

// Where zerfin-mkimage and the whole-run tests put the identification template.
inline constexpr std::size_t kTemplateOffset = 0x2000;
// Standard INQUIRY data up to the end of the revision field.
inline constexpr std::size_t kStandardInquiryLength = 36;

enum class NoiseKind : std::uint8_t {
    // A linear congruential generator (multiplier 1103515245, increment 12345); each byte is bits
    // 16 to 23 of the next state. The fill of the unit tests.
    Congruential,
    // A 32-bit xorshift (shifts 13, 17, 5); each byte is the top byte of the next state, and
    // seed 0 counts as 1 (xorshift never leaves 0). The fill of zerfin-mkimage's images.
    Xorshift,
};

// `size` bytes of noise from `seed`.
Bytes Noise(std::size_t size, std::uint32_t seed, NoiseKind kind = NoiseKind::Congruential);

// The identification a firmware image carries for its drive.
struct Identification {
    std::string vendor;    // padded with blanks to 8 characters, cut after 8
    std::string product;   // to 16
    std::string revision;  // to 4
    std::uint8_t deviceType = 0x05;  // CD/DVD device
    std::uint8_t responseFormat = '2';
    std::uint8_t additionalLength = 0x1F;
    // Bytes the template takes: the standard 36, or more for firmware that reserves room for the
    // whole INQUIRY reply (zeros after the revision).
    std::size_t span = kStandardInquiryLength;
};

// The template: device type, removable, version 0, response format, additional length, three
// flag bytes of 0, vendor, product, revision; zeros up to `span`.
Bytes TemplateBytes(const Identification& identification);

// Writes the template at `at` in `image`. Throws std::out_of_range, the image untouched, when it
// does not fit.
void PlaceTemplate(Bytes& image, std::size_t at, const Identification& identification);

// The image zerfin-mkimage writes: xorshift noise of `size` bytes from `seed`, the template at
// kTemplateOffset. Throws std::out_of_range when `size` cannot hold the template there.
Bytes FirmwareImage(std::size_t size, const Identification& identification, std::uint32_t seed);

}  // namespace image_maker
