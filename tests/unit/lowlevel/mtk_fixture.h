/*
 * Builds a simulated machine for the kernel-driver flash tests: a kernel driver whose IDE
 * positions carry a drive identity and a flash chip, a device tree holding two IDE CD-ROM devices,
 * and the machine's files, services and libraries. Environment bundles these into the
 * MtkEnvironment that the driver under test is built from, and routes its diagnostics and log
 * lines into fixture fields. Image and WriteParameter make a write request whose progress goes to
 * a Recorder. The Recorder appends to two static vectors, which SetUp empties before each test.
 */
#pragma once
// The kernel-driver back-end on a simulated machine: the vendor's driver with its IDE positions
// and flash chips, the device tree with two CD-ROM devices, and the machine's files, services
// and libraries.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lowlevel/mtk_driver.h"
#include "sim/device_tree.h"
#include "sim/kernel_driver.h"
#include "sim/machine.h"

namespace lowlevel::testing {

inline constexpr const char* kCdRomInterface = "{53F56308-B6BF-11D0-94F2-00A0C91EFB8B}";

// A drive's identity in INQUIRY layout.
inline sim::DriveIdentity Identity(const std::string& vendor, const std::string& product, const std::string& revision) {
    sim::DriveIdentity identity;
    // Byte 0 is the peripheral device type field of the INQUIRY layout.
    identity.inquiry[0] = 0x05;
    // Writes text left-aligned into width bytes, padding with spaces and dropping characters past
    // width; vendor "ZERFIN" fills bytes 8 to 13, and bytes 14 and 15 become spaces.
    auto put = [&](std::size_t offset, const std::string& text, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) identity.inquiry[offset + i] = i < text.size() ? text[i] : ' ';
    };
    put(8, vendor, 8);
    put(16, product, 16);
    put(32, revision, 4);
    return identity;
}

// Every drive the tests place reports vendor ZERFIN, revision 1.00 and the given product, with
// chip as its flash.
inline sim::IdePositionConfig Drive(sim::ParallelChipConfig chip, const std::string& product = "DVD-ROM 16X") {
    sim::IdePositionConfig config;
    config.present = true;
    config.identity = Identity("ZERFIN", product, "1.00");
    config.chip = chip;
    return config;
}

// Row 0 of the chip table (1 MiB, erase-all) and row 36 (256 KiB, page-write).
inline constexpr sim::ParallelChipConfig kEraseAllChip{.maker = 0xBF, .device = 0xD8, .eraseAll = true, .size = 1024 * 1024};
inline constexpr sim::ParallelChipConfig kPageChip{.maker = 0xDA, .device = 0x45, .eraseAll = false, .size = 256 * 1024};

class MtkFixture : public ::testing::Test {
protected:
    // Both devices share the IDE enumerator and kCdRomInterface; their instance IDs IDE\CDROM0 and
    // IDE\CDROM1 are the names the device tree reports when the flash run stops and starts them.
    MtkFixture() {
        sim::DeclareDeviceInstallLibraries(machine.libraryState());
        for (int i = 0; i < 2; ++i) {
            tree.Add({.instanceId = "IDE\\CDROM" + std::to_string(i), .classGuid = "{4D36E965-E325-11CE-BFC1-08002BE10318}",
                      .enumerator = "IDE", .interfaceClass = kCdRomInterface,
                      .interfacePath = "\\\\?\\ide#cdrom" + std::to_string(i)});
        }
    }

    // ntFamily picks the NT path when true and the 9x path when false, and the same driverImage
    // serves both. The callbacks capture this, so the environment must not outlive the fixture.
    // Diagnostics are appended with no separator, while log lines are kept one per entry.
    MtkEnvironment Environment(bool nt = true) {
        return MtkEnvironment{.clock = machine.clock(),
                              .files = machine.Files(),
                              .system = machine.System(),
                              .services = machine.Services(),
                              .devices = driver,
                              .installer = tree,
                              .libraries = machine.Libraries(),
                              .ntFamily = nt,
                              .ntDriverImage = driverImage,
                              .vxdDriverImage = driverImage,
                              .diagnostics = [this](const char* line) { diagnostics += line; },
                              .log = [this](const std::string& line) { logLines.push_back(line); }};
    }

    // An image whose every byte differs from the erased value at most addresses.
    static std::vector<std::uint8_t> Image(std::size_t length, std::uint8_t seed = 7) {
        std::vector<std::uint8_t> image(length);
        // Since 31 * 256 is a multiple of 256, i * 31 alone would repeat every 256 bytes; the i >>
        // 8 term shifts each 256-byte block by one. With seed 7, byte 0 is 7, byte 1 is 38, and
        // byte 256 is (7936 + 7 + 1) & 0xFF = 8.
        for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<std::uint8_t>((i * 31 + seed + (i >> 8)) & 0xFF);
        return image;
    }

    // The parameter points into image rather than copying it, so image must stay alive through
    // RunFlashSequence, and a keep-area run writes the kept chip bytes into it.
    atapi::_MTKFLASH_PARAMETER WriteParameter(std::vector<std::uint8_t>& image) {
        atapi::_MTKFLASH_PARAMETER parameter;
        parameter.image = image.data();
        parameter.length = static_cast<std::uint32_t>(image.size());
        parameter.write = true;
        parameter.progress = &recorder;
        return parameter;
    }

    // Keeps what the driver reports, in order.
    struct Recorder final : atapi::UpdateProgress {
        // Writes to the fixture's static vectors, since the Recorder holds no pointer to the
        // fixture.
        void Percent(std::int32_t percent) override { progress.push_back(percent); }
        void Status(const std::string& text) override { statuses.push_back(text); }
    };

    // progress and statuses are static, so they persist across tests until they are cleared here;
    // within one test they gather the reports of every run.
    void SetUp() override {
        progress.clear();
        statuses.clear();
    }

    sim::Machine machine;
    // driver and tree are built from machine, so machine must stay declared above them to be
    // initialised first.
    sim::KernelDriver driver{machine.Services(), machine.clock()};
    sim::DeviceTree tree{machine.libraryState()};
    std::vector<std::uint8_t> driverImage = std::vector<std::uint8_t>(17536, 0x4D);
    std::string diagnostics;
    std::vector<std::string> logLines;
    static inline std::vector<std::int32_t> progress;
    static inline std::vector<std::string> statuses;
    Recorder recorder;
};

}  // namespace lowlevel::testing
