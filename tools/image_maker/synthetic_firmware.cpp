/*
 * Builds synthetic firmware images whose bytes depend only on their inputs. Noise fills a buffer
 * from a 32-bit seed with one of two generators, TemplateBytes lays out the INQUIRY-style
 * identification block, and PlaceTemplate copies that block into an image after a bounds check.
 * FirmwareImage chains these steps: xorshift noise first, then the template written over it at
 * kTemplateOffset.
 */
#include "synthetic_firmware.h"

#include <algorithm>
#include <stdexcept>

namespace image_maker {

namespace {

// Writes exactly `width` bytes starting at `at`: the text first, then blanks. Text longer than
// `width` is cut. The caller must make sure `bytes` holds at least at + width bytes.
void PutPadded(Bytes& bytes, std::size_t at, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
}

}  // namespace

Bytes Noise(std::size_t size, std::uint32_t seed, NoiseKind kind) {
    Bytes bytes(size);
    std::uint32_t state = seed;
    switch (kind) {
        case NoiseKind::Congruential:
            for (auto& byte : bytes) {
                // The state is a uint32_t, so the arithmetic wraps modulo 2^32 and every host
                // produces the same sequence.
                state = state * 1103515245u + 12345u;
                byte = static_cast<std::uint8_t>(state >> 16);
            }
            break;
        case NoiseKind::Xorshift:
            // Zero is a fixed point of the three shift-and-xor steps, so a zero seed would give an
            // image of zero bytes only.
            if (state == 0) state = 1;
            for (auto& byte : bytes) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                byte = static_cast<std::uint8_t>(state >> 24);
            }
            break;
    }
    return bytes;
}

Bytes TemplateBytes(const Identification& identification) {
    // The buffer is never shorter than 36 bytes, so the revision field at bytes 32 to 35 always
    // fits, even when `span` is smaller. Bytes 2 and 5 to 7 keep their zero fill.
    Bytes bytes(std::max(identification.span, kStandardInquiryLength), 0);
    bytes[0] = identification.deviceType;
    bytes[1] = 0x80;  // removable medium
    bytes[3] = identification.responseFormat;
    bytes[4] = identification.additionalLength;
    PutPadded(bytes, 8, identification.vendor, 8);
    PutPadded(bytes, 16, identification.product, 16);
    PutPadded(bytes, 32, identification.revision, 4);
    return bytes;
}

void PlaceTemplate(Bytes& image, std::size_t at, const Identification& identification) {
    const Bytes bytes = TemplateBytes(identification);
    // Testing `at` first keeps image.size() - at from wrapping. For example, an image of 8256
    // bytes with at = 0x2000 (8192) leaves 64 bytes, which holds the 36-byte template. The throw
    // happens before any byte is written.
    if (at > image.size() || image.size() - at < bytes.size())
        throw std::out_of_range("the identification template does not fit in the image");
    // By index: GCC 12 for i686 misreads std::copy into a vector at an offset as out of bounds.
    for (std::size_t i = 0; i < bytes.size(); ++i) image[at + i] = bytes[i];
}

Bytes FirmwareImage(std::size_t size, const Identification& identification, std::uint32_t seed) {
    Bytes image = Noise(size, seed, NoiseKind::Xorshift);
    PlaceTemplate(image, kTemplateOffset, identification);
    return image;
}

}  // namespace image_maker
