#pragma once
// Firmware images of every family the transfers know, and a drive object opened on a simulated
// drive whose flash identification has a profile in the set.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atapi/download_sums.h"
#include "tests/unit/atapi/device_fixture.h"
#include "tests/support/drive_bench.h"

namespace transfer_test {

using Image = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kBank = 64 * 1024;
inline constexpr std::uint32_t kMainAddress = 0x30000;
inline constexpr std::uint32_t kMainLength = 27 * kBank;
inline constexpr std::int32_t kBootPartSize = 32772;
inline constexpr std::int32_t kMainPartSize = 1769480;
inline constexpr std::int32_t kCombinedSize = 1802252;
inline constexpr std::int32_t kFixedTagFullSize = 2031624;

// A flash identification with a profile in the set (entry 11, 6-byte framing).
inline constexpr std::array<std::uint8_t, 4> kFlashId = {0xC2, 0xE4, 0x00, 0x0E};

// Firmware of `size` bytes naming itself with `revision` in an identification template, so that
// the drive takes the new revision when it boots it.
inline Image Firmware(std::size_t size, const std::string& revision, std::uint32_t seed = 7) {
    Image image = sim_test::Noise(size, seed);
    const std::size_t at = size >= 0x9000 + 96 ? 0x9000 : 0x100;
    sim_test::PlaceTemplate(image, at, "ZERFIN", "DVD-RW ZR-2000", revision);
    return image;
}

// The boot code: its last big-endian word holds the word sum of the words before it.
inline void SealBootCode(std::uint8_t* boot) {
    const std::uint16_t sum = atapi::WordChecksum16(boot, 32768 - 2);
    boot[32766] = static_cast<std::uint8_t>(sum >> 8);
    boot[32767] = static_cast<std::uint8_t>(sum);
}

// Text into an image; by index, since GCC 12 for i686 misreads std::copy into a vector at an
// offset as out of bounds.
inline void PutText(Image& image, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) image[at + i] = static_cast<std::uint8_t>(text[i]);
}

inline void PutBigEndian(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

// A tagged image: 36-byte header, `chunks` chunks of 16384 bytes, additive and rotating sum.
inline Image TaggedImage(std::uint32_t chunks, std::uint32_t seed = 11) {
    Image image = sim_test::Noise(40 + chunks * 16384, seed);
    const std::uint8_t* data = image.data() + 36;
    const std::size_t length = chunks * 16384;
    const std::uint16_t additive = atapi::AdditiveSum16(data, length);
    const std::uint16_t rotating = atapi::RotatingSum16(data, length);
    std::uint8_t* trailer = image.data() + image.size() - 4;
    trailer[0] = static_cast<std::uint8_t>(additive);
    trailer[1] = static_cast<std::uint8_t>(additive >> 8);
    trailer[2] = static_cast<std::uint8_t>(rotating);
    trailer[3] = static_cast<std::uint8_t>(rotating >> 8);
    return image;
}

// An image-tag boot part: boot code and the 4-byte tag.
inline Image ImageTagBootPart(const std::string& tag = "ZFIM", std::uint32_t seed = 21) {
    Image image = sim_test::Noise(kBootPartSize, seed);
    SealBootCode(image.data());
    PutText(image, 32768, tag);
    return image;
}

// An image-tag main part: the main firmware with its family code at byte 8, then its checksum
// word, the tag and characters 3 and 4 of the revision of the drive it is for.
inline Image ImageTagMainPart(const std::string& revisionChars, const std::string& familyCode = "ZRIA",
                              const std::string& tag = "ZFIM", std::uint32_t seed = 22) {
    Image image = sim_test::Noise(kMainPartSize, seed);
    PutText(image, 8, familyCode);
    PutBigEndian(image.data() + kMainLength, atapi::WordChecksum16(image.data(), kMainLength));
    PutText(image, kMainLength + 2, tag);
    PutText(image, kMainLength + 6, revisionChars);
    return image;
}

// A fixed-tag main part: the main firmware and its checksum word.
inline Image FixedTagMainPart(std::uint32_t seed = 31) {
    Image image = sim_test::Noise(kMainPartSize, seed);
    PutBigEndian(image.data() + kMainLength, atapi::WordChecksum16(image.data(), kMainLength));
    return image;
}

// The whole fixed-tag image: boot block at 0, main firmware at 0x30000, its checksum at 1966080.
inline Image FixedTagFullImage(std::uint32_t seed = 32) {
    Image image = sim_test::Noise(kFixedTagFullSize, seed);
    SealBootCode(image.data());
    PutBigEndian(image.data() + kMainAddress + kMainLength,
                 atapi::WordChecksum16(image.data() + kMainAddress, kMainLength));
    return image;
}

// A model-tag image: anything, ending in 16 printable bytes.
inline Image ModelTagImage(std::size_t size, std::uint32_t seed = 41) {
    Image image = sim_test::Noise(size, seed);
    const std::string tail = "ZR-M115 FW 1.07 ";
    PutText(image, image.size() - 16, tail);
    return image;
}

inline sim::DriveConfig TransferDrive() {
    sim::DriveConfig config;
    config.flashId = kFlashId;
    return config;
}

// A drive object on one simulated drive ('E'), its drive selected.
class TransferTest : public atapi::testing::DeviceTest {
protected:
    atapi::AtapiDevice& Open(sim::DriveConfig config = TransferDrive(), os::AppendFile* sink = nullptr) {
        EXPECT_TRUE(AddDrive('E', std::move(config)));
        device_ = MakeDevice(sink);
        EXPECT_TRUE(device_->SelectDrive(0));
        TakeSent();
        return *device_;
    }

    sim::MtkDrive& Drive() { return *machine_.Drive('E'); }

    Image Flash(std::size_t from, std::size_t length) {
        const Image flash = Drive().Flash();
        return Image(flash.begin() + static_cast<std::ptrdiff_t>(from),
                     flash.begin() + static_cast<std::ptrdiff_t>(from + length));
    }

    // The commands sent since the last call whose CDB begins with `opcode`.
    std::vector<atapi::testing::SentCommand> SentWith(std::uint8_t opcode) {
        std::vector<atapi::testing::SentCommand> matching;
        for (auto& sent : TakeSent()) {
            if (sent.cdb[0] == opcode) matching.push_back(std::move(sent));
        }
        return matching;
    }

    std::unique_ptr<atapi::AtapiDevice> device_;
};

}  // namespace transfer_test
