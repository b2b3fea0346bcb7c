// The synthetic firmware images of zerfin-mkimage, the tests and the benchmarks: the exact bytes
// for known inputs (demo packages and scripts are made from them, so a changed constant must
// fail here), and a template that does not fit refused instead of written past the image.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/sha256.h"
#include "synthetic_firmware.h"

namespace {

using image_maker::Bytes;

// Copies length bytes starting at from; nothing checks the range, so callers must keep from +
// length within the buffer.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t length) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
}

// The string's characters without a terminator, for comparing fixed-width fields.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(SyntheticFirmware, NoiseOfEachKindHasItsKnownBytes) {
    using image_maker::NoiseKind;
    // Fixed bytes for fixed seeds pin the generator itself, so any change to it fails here.
    EXPECT_EQ(image_maker::Noise(8, 1), (Bytes{0xC6, 0x7E, 0x81, 0x6B, 0x4B, 0xFB, 0xE2, 0xFB}));
    EXPECT_EQ(image_maker::Noise(8, 99), (Bytes{0xB0, 0xBD, 0xA4, 0xE8, 0x09, 0x55, 0x4C, 0xEB}));
    EXPECT_EQ(image_maker::Noise(8, 1, NoiseKind::Xorshift), (Bytes{0x00, 0x04, 0x9D, 0x12, 0x8E, 0x2C, 0x25, 0x19}));
    EXPECT_EQ(image_maker::Noise(8, 0, NoiseKind::Xorshift), image_maker::Noise(8, 1, NoiseKind::Xorshift))
        << "xorshift never leaves a zero state: seed 0 counts as 1";
    EXPECT_TRUE(image_maker::Noise(0, 5).empty());
}

TEST(SyntheticFirmware, TheDemoImageIsTheOneTheToolAlwaysWrote) {
    // zerfin-mkimage firmware-1.06.bin 1048576 KALDORA "DVD-RW KD-816S" 1.06 816
    const Bytes image = image_maker::FirmwareImage(
        1024 * 1024, {.vendor = "KALDORA", .product = "DVD-RW KD-816S", .revision = "1.06"}, 816);
    // The image is built at exactly the size asked for, 1 MiB.
    ASSERT_EQ(image.size(), 1024u * 1024u);
    const Bytes header = {0x05, 0x80, 0x00, '2', 0x1F, 0x00, 0x00, 0x00};
    EXPECT_EQ(Slice(image, 0x2000, 8), header);
    // The 28 bytes are the vendor padded to 8 ("KALDORA "), the product padded to 16 (14
    // characters and 2 spaces) and the 4-byte revision, running from 0x2008 up to 0x2024.
    EXPECT_EQ(Slice(image, 0x2008, 28), Text("KALDORA DVD-RW KD-816S  1.06"));
    // 0x2024 is 0x2000 + 36, the first byte after the template.
    EXPECT_EQ(image[0x2024], 0x2D) << "the noise goes on after the standard 36 bytes";
    // The digest covers every byte of the image, not only the slices checked above.
    EXPECT_EQ(sim::Sha256::HexDigest(image), "38f707d38c9caca4c39745ac1d7036a25f6c8f608c8b454020d56e4b46918f59");
}

TEST(SyntheticFirmware, TemplateFieldsArePaddedCutAndZeroFilledToTheirSpan) {
    // The vendor is too long and must be cut to 8 bytes, the product too short and must be padded
    // to 16, and span 96 asks for 60 more bytes after the first 36.
    const Bytes bytes = image_maker::TemplateBytes({.vendor = "LONGVENDORNAME",
                                                    .product = "DVDRW",
                                                    .revision = "R1ZZ",
                                                    .deviceType = 0x00,
                                                    .responseFormat = '1',
                                                    .additionalLength = 0x8B,
                                                    .span = 96});
    ASSERT_EQ(bytes.size(), 96u);
    // The given field values land at bytes 0, 3 and 4, and bytes 5 to 7 stay zero.
    EXPECT_EQ(Slice(bytes, 0, 8), (Bytes{0x00, 0x80, 0x00, '1', 0x8B, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Slice(bytes, 8, 28), Text("LONGVENDDVDRW           R1ZZ"));
    // Bytes 36 up to the span of 96 are zero-filled.
    EXPECT_EQ(Slice(bytes, 36, 60), Bytes(60, 0));
}

TEST(SyntheticFirmware, ATemplateThatDoesNotFitIsRefusedAndTheImageLeftAlone) {
    const image_maker::Identification standard{.vendor = "ZERFIN", .product = "DVD-RW ZR-2000", .revision = "ZR16"};
    image_maker::Identification reserved = standard;
    reserved.span = 96;
    struct Case {
        const char* name;
        std::size_t at;
        const image_maker::Identification& identification;
    };
    // A standard template takes 36 bytes, so at 221 it would end at 257, one byte past the
    // 256-byte image; the reserved template takes 96, so at 161 it would also end at 257.
    const Case cases[] = {
        {"past the end", 300, standard},
        {"revision past the end", 256 - 35, standard},
        {"the reserved room past the end", 256 - 95, reserved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = image_maker::Noise(256, 3);
        const Bytes before = image;
        EXPECT_THROW(image_maker::PlaceTemplate(image, c.at, c.identification), std::out_of_range);
        // The image is unchanged, so the bounds are checked before any byte is written.
        EXPECT_EQ(image, before);
    }
    Bytes image = image_maker::Noise(256, 3);
    // Offset 160 plus 96 ends exactly at 256.
    EXPECT_NO_THROW(image_maker::PlaceTemplate(image, 256 - 96, reserved)) << "a template that just fits";
    // An image of kTemplateOffset + 35 bytes is one byte too short for a 36-byte template.
    EXPECT_THROW(image_maker::FirmwareImage(image_maker::kTemplateOffset + 35, standard, 1), std::out_of_range);
}

}  // namespace
