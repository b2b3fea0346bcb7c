// Packing the port-I/O kit: the [port kit] section fills the kit area the program carries, the
// dump shows it, and what cannot be packed is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "common/empty_regions.h"
#include "common/port_io_kit_area.h"
#include "lowlevel/nt_port_access.h"
#include "pack_folder.h"
#include "packer.h"
#include "port_kit.h"

namespace {

namespace fs = std::filesystem;

// Builds a program file and a package manifest in the test folder, so each test can run the packer
// on inputs it controls.
class PortKitPackTest : public pack_test::PackFolderTest {
protected:
    // A program file: the configuration regions, then (when asked) an empty kit area.
    void WriteProgram(const std::string& name, bool withKitArea) const {
        // The 4096 filler bytes put the configuration regions away from offset 0, and the 512
        // trailing bytes below keep the kit area off the end of the file, so the packer has to
        // find the area inside the file.
        std::vector<std::uint8_t> file(4096, 0xCC);
        auto regions = std::make_unique<common::EmbeddedRegions>();
        common::FillEmptyRegions(*regions);
        // The structs are written as their raw in-memory bytes, so a present kit area starts at
        // 4096 + sizeof(common::EmbeddedRegions).
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(regions.get());
        file.insert(file.end(), bytes, bytes + sizeof(common::EmbeddedRegions));
        if (withKitArea) {
            auto kit = std::make_unique<common::PortIoKitArea>();
            // An emptied area is what a build carries before anything is packed into it.
            common::FillEmptyPortIoKitArea(*kit);
            const auto* kitBytes = reinterpret_cast<const std::uint8_t*>(kit.get());
            file.insert(file.end(), kitBytes, kitBytes + sizeof(common::PortIoKitArea));
        }
        file.insert(file.end(), 512, 0x90);
        Write(name, file);
    }
    // The std::ofstream truncates package.ini, so each call replaces the whole manifest; an empty
    // kitSection leaves out the [port kit] section, and image.bin is the file that slot 1 names.
    void WriteManifest(const std::string& kitSection) const {
        std::ofstream(Path("package.ini")) << "[block]\nmodel = \"VENDORX DVD-RW XY05\"\n[slot 1]\nimage = image.bin\n"
                                              "new_revision = 1.05\n"
                                           << kitSection;
        Write("image.bin", std::vector<std::uint8_t>(4096, 0x11));
    }
};

TEST_F(PortKitPackTest, TheKitLandsInItsAreaAndTheDumpShowsIt) {
    // The two sizes are the ones the dump must report below: 65536 for the library and 6080 for
    // the driver.
    const std::vector<std::uint8_t> library(65536, 0x4D), driver(6080, 0x5A);
    Write("ntport.dll", library);
    Write("zntport.sys", driver);
    WriteProgram("program", true);
    WriteManifest("[port kit]\nlibrary = ntport.dll\ndriver = zntport.sys\n");
    std::string error;
    ASSERT_TRUE(pack::PackExecutable(Path("package.ini"), Path("program"), Path("packed"), error)) << error;

    std::vector<std::uint8_t> packed = Read("packed");
    // The area is found in the output rather than at a fixed offset; the ASSERT stops the test
    // before an absent result is dereferenced.
    const auto at = pack::FindPortKitArea(packed);
    ASSERT_TRUE(at);
    const auto& area = common::PortIoKitAreaAt({packed.data() + *at, sizeof(common::PortIoKitArea)});
    // Both files are read back out of the packed area and compared byte for byte with what was
    // given.
    const lowlevel::PortIoKitFiles files = lowlevel::KitFilesOf(area);
    EXPECT_TRUE(std::equal(files.library.begin(), files.library.end(), library.begin(), library.end()));
    EXPECT_TRUE(std::equal(files.driver.begin(), files.driver.end(), driver.begin(), driver.end()));
    const std::string dump = pack::DumpPortKit(area);
    EXPECT_NE(dump.find("library: 65536 bytes"), std::string::npos) << dump;
    EXPECT_NE(dump.find("NT driver: 6080 bytes"), std::string::npos) << dump;

    // Packed again without the section, the program carries no kit any more.
    WriteManifest("");
    // The already packed output is the input here, so this checks that packing without the section
    // empties a kit that an earlier pack put in.
    ASSERT_TRUE(pack::PackExecutable(Path("package.ini"), Path("packed"), Path("repacked"), error)) << error;
    packed = Read("repacked");
    const auto& emptied = common::PortIoKitAreaAt({packed.data() + *pack::FindPortKitArea(packed), sizeof(common::PortIoKitArea)});
    EXPECT_TRUE(lowlevel::KitFilesOf(emptied).library.empty());
    EXPECT_TRUE(lowlevel::KitFilesOf(emptied).driver.empty());
    EXPECT_NE(pack::DumpPortKit(emptied).find("library: none (the port back-end finds port I/O unusable)"), std::string::npos);
}

TEST_F(PortKitPackTest, WhatCannotBePackedIsRefused) {
    Write("ntport.dll", std::vector<std::uint8_t>(65536, 1));
    // One byte more than the driver slot holds.
    Write("big.sys", std::vector<std::uint8_t>(common::kKitDriverSlotSize + 1, 2));
    struct Case {
        const char* what;
        bool kitArea;
        const char* section;
        const char* error;
    };
    // Each case pairs a manifest with a piece of text the error message must contain.
    const Case cases[] = {
        {"a build without the area", false, "[port kit]\nlibrary = ntport.dll\n", "no port-I/O kit area"},
        {"a driver larger than its slot", true, "[port kit]\ndriver = big.sys\n", "does not fit its slot"},
        {"a missing file", true, "[port kit]\nlibrary = absent.dll\n", "absent.dll"},
        {"an unknown key", true, "[port kit]\nnt = ntport.dll\n", "unknown key 'nt' in the [port kit] section"},
    };
    for (const Case& c : cases) {
        // The program is rewritten on each pass, with or without the area, because the previous
        // pass may have written one with a different layout.
        WriteProgram("program", c.kitArea);
        WriteManifest(c.section);
        std::string error;
        EXPECT_FALSE(pack::PackExecutable(Path("package.ini"), Path("program"), Path("out"), error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // No case may leave an output file, so a refused pack must not write even part of one.
        EXPECT_FALSE(fs::exists(Path("out"))) << c.what;
    }
}

}  // namespace
