// Scenario files: every example of docs/simulator.md loads; the keys reach the machine and its
// drives; unknown keys and malformed values are refused with file, line and key.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>

#include "atapi/profile_set.h"
#include "sim/mtk_drive.h"
#include "sim/scenario.h"
#include "tests/support/temp_directory.h"

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which the
// docs test rejects before it looks for examples.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates or truncates the file and writes the bytes unchanged, so text given here keeps its exact
// line endings.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Pulls every ini fenced block out of the simulator docs and loads each one in a folder of its
// own. A failure shows the loader's error together with the example text.
TEST(ScenarioDocs, EveryExampleLoads) {
    const std::string docs = ReadText(ZERFIN_SOURCE_DIR "/docs/simulator.md");
    ASSERT_FALSE(docs.empty());
    // The lazy [\s\S]*? ends each match at its own closing fence rather than the last one in the
    // file. [\s\S] is needed because dot does not match a newline in std::regex.
    const std::regex block("```ini\n([\\s\\S]*?)```");
    // The name ends at the first whitespace, so a trailing comment after a space is not taken into
    // it.
    const std::regex fileKey(R"((?:flash_file|from)\s*=\s*(\S+))");
    int examples = 0;
    for (auto it = std::sregex_iterator(docs.begin(), docs.end(), block); it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[1];
        // A fresh folder per example keeps files made for one example from satisfying another.
        testing_support::TempDirectory folder;
        // Files an example names are made up here: 1 MiB of firmware-like bytes.
        for (auto f = std::sregex_iterator(text.begin(), text.end(), fileKey); f != std::sregex_iterator(); ++f)
            WriteBytes(folder.path() / (*f)[1].str(), std::vector<std::uint8_t>(1024 * 1024, 0x5A));
        // The example sits beside the files made for it, because relative names such as image.bin
        // are looked up next to the scenario file, as the flash_file test below shows.
        const std::string path = folder.File("example.ini");
        WriteBytes(path, {text.begin(), text.end()});
        sim::Machine machine;
        sim::ScenarioError error;
        EXPECT_TRUE(sim::LoadScenario(path, machine, error)) << error.Text() << "\n" << text;
        ++examples;
    }
    // Guards against a pattern that silently matches nothing: with fewer than ten examples found,
    // the test fails even though every check in the loop passed.
    EXPECT_GE(examples, 10);
}

// Loads from memory, with test.ini as the file name every error reports.
bool Load(const std::string& text, sim::Machine& machine, sim::ScenarioError& error) {
    return sim::LoadScenarioText(text, "test.ini", "", machine, error);
}

// A drive left at its defaults carries a chip the program has a flash profile for, so a scenario
// need not name one for an update to go through.
TEST(Scenario, DefaultDriveChipHasAProfile) {
    sim::Machine machine;
    sim::ScenarioError error;
    ASSERT_TRUE(Load("[drive E]\n", machine, error)) << error.Text();
    const auto& id = machine.Drive('E')->Config().flashId;
    // A non-negative index means the chip's four id bytes are in the profile table.
    EXPECT_GE(atapi::FindProfileEntry(id[0], id[1], id[2], id[3]), 0);
}

TEST(Scenario, KeysReachTheMachineAndItsDrives) {
    sim::Machine machine;
    sim::ScenarioError error;
    // The lowercase [drive e] becomes letter E, and the text after ; is dropped. admin = no still
    // holds with windows given after it.
    ASSERT_TRUE(Load(R"([machine]
admin = no
windows = xp-x64     ; applied first all the same
fixed_disks = C, D

[drive e]
address = 3:1:4:0
product = "DVDRW  AX-16 "
flash_id = EF401516
range = 1:0x10-0x20
range = 3:0x30-0x40
fail_command = 3B:2-3
fail_command = DF83:1
latency_ms = 4
families = checked, tagged

[drive G]
address = none
loader = slot
)", machine, error)) << error.Text();
    EXPECT_TRUE(machine.systemState().wow64);
    EXPECT_FALSE(machine.registryState().localMachineWritable);
    EXPECT_EQ(machine.storageSettings().fixedDisks, (std::vector<char>{'C', 'D'}));

    // Two drive sections give two ports in file order, so Ports()[0] is E and Ports()[1] is G.
    ASSERT_EQ(machine.Ports().size(), 2u);
    const auto& port = *machine.Ports()[0];
    EXPECT_EQ(port.letter, 'E');
    // address 3:1:4:0 gives port 3 and, from its third field, target 4.
    EXPECT_EQ(port.address.portNumber, 3);
    EXPECT_EQ(port.address.targetId, 4);
    const sim::DriveConfig& config = port.drive->Config();
    // The quotes keep the inner and trailing spaces of the product.
    EXPECT_EQ(config.product, "DVDRW  AX-16 ");
    // flash_id EF401516 is read as the bytes EF 40 15 16, so byte 1 is 0x40.
    EXPECT_EQ(config.flashId[1], 0x40);
    ASSERT_EQ(config.ranges.size(), 2u);
    EXPECT_EQ(config.ranges[1].kind, 3);
    ASSERT_EQ(config.faults.failCommands.size(), 2u);
    // fail_command 3B:2-3 is prefix 3B with the range 2 to 3. The second entry has the two-byte
    // prefix DF 83.
    EXPECT_EQ(config.faults.failCommands[0].last, 3u);
    EXPECT_EQ(config.faults.failCommands[1].prefix, (std::vector<std::uint8_t>{0xDF, 0x83}));
    // latency_ms = 4 is stored in seconds as 0.004.
    EXPECT_DOUBLE_EQ(config.latencySeconds, 0.004);
    EXPECT_EQ(config.families, sim::kFamilyChecked | sim::kFamilyTagged);
    // address = none leaves the port with NoAddress as its query.
    EXPECT_EQ(machine.Ports()[1]->query, sim::AddressQuery::NoAddress);
    EXPECT_EQ(machine.Drive('G')->Config().loader, sim::LoadingMechanism::Slot);
}

TEST(Scenario, RefusalsNameFileLineAndKey) {
    struct Case {
        const char* text;
        int line;
        const char* key;
        const char* messagePart;
    };
    const Case cases[] = {
        {"[drive E]\nvendor = ACME\nbanner = yes\n", 3, "banner", "unknown key"},
        {"[drive E]\n\nbank_modulus = 256\n", 3, "bank_modulus", "above 255"},
        {"[drive E]\nflash_id = C2 20 15\n", 2, "flash_id", "4 hexadecimal bytes"},
        {"[drive E]\ndisc = perhaps\n", 2, "disc", "yes or no"},
        {"[drive E]\nfail_command = 3B\n", 2, "fail_command", "3B:5"},
        {"[drive E]\nfail_sense = 4/44/0\n", 2, "fail_sense", "04/44/00"},
        {"[drive E]\nrevision = 1.02a\n", 2, "revision", "longer than 4"},
        {"[drive E]\nvendor = A\nvendor = B\n", 3, "vendor", "twice"},
        {"[machine]\nwindows = win12\n", 2, "windows", "unknown Windows version"},
        {"[machine]\nturbo = on\n", 2, "turbo", "unknown key"},
        {"[drive E]\n[drive e]\n", 2, "", "given twice"},
        {"[drive EF]\n", 1, "", "[drive <letter>]"},
        {"[network]\n", 1, "", "unknown section"},
        {"vendor = ACME\n", 1, "", "before the first section"},
        {"[drive E]\njust words\n", 2, "", "key = value"},
        {"[drive E]\nproduct = \"open\n", 2, "", "unterminated"},
        {"[drive E]\nflash_file = missing.bin\n", 1, "", "not a readable regular file"},
        {"[drive E]\nflash_file = /dev/zero\n", 1, "", "not a readable regular file"},  // endless
        {"[drive E]\nflash_file = .\n", 1, "", "not a readable regular file"},          // a folder
        {"[file C:\\a.bin]\nfill = 0xFF\ntext = x\n", 1, "", "exactly one"},
        {"[registry HKLM\\Software\\X]\nCount = word:3\n", 2, "Count", "unknown value type"},
    };
    // Each case loads into a fresh machine and error, so nothing carries over from the previous
    // refusal.
    for (const auto& c : cases) {
        sim::Machine machine;
        sim::ScenarioError error;
        EXPECT_FALSE(Load(c.text, machine, error)) << c.text;
        EXPECT_EQ(error.file, "test.ini") << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.key, c.key) << c.text;
        EXPECT_NE(error.message.find(c.messagePart), std::string::npos) << c.text << " -> " << error.Text();
    }
}

TEST(Scenario, ErrorTextReadsFileLineKeyMessage) {
    sim::Machine machine;
    sim::ScenarioError error;
    ASSERT_FALSE(Load("[drive E]\nencryption = lots\n", machine, error));
    // Text() joins file, line, key and message with colons: test.ini, 2, encryption, expected a
    // number.
    EXPECT_EQ(error.Text(), "test.ini:2: encryption: expected a number");
}

// A scenario file that cannot be read says why, for the whole file (no line).
TEST(Scenario, UnreadableFileGivesTheSystemsReason) {
    testing_support::TempDirectory folder;
    sim::Machine machine;
    sim::ScenarioError error;
    const std::string missing = folder.File("nope.ini");
    ASSERT_FALSE(sim::LoadScenario(missing, machine, error));
    // The expected reason comes from the generic error category, so it matches the platform's own
    // wording for a missing file.
    EXPECT_EQ(error.Text(), missing + ": cannot be read: " + std::error_code(ENOENT, std::generic_category()).message());
    ASSERT_FALSE(sim::LoadScenario(folder.path().string(), machine, error));
    // A folder gets its own reason rather than a system message, and neither case names a line.
    EXPECT_EQ(error.Text(), folder.path().string() + ": cannot be read: it is a folder");
}

TEST(Scenario, FlashFileAndFilesAndRegistry) {
    testing_support::TempDirectory folder;
    std::vector<std::uint8_t> image(128 * 1024, 0x11);
    // The 128 KiB image is half the 256 KiB flash_size, so the check at 128 * 1024 looks at the
    // first byte past the image.
    WriteBytes(folder.path() / "image.bin", image);
    const std::string path = folder.File("machine.ini");
    const std::string text = R"([drive E]
flash_file = image.bin
flash_size = 256K

[file C:\Zerfin\xprofile.bin]
from = image.bin

[file C:\logs\big.bin]
fill = 0xAB
size = 2K
read_only = yes

[registry HKLM\SOFTWARE\Zerfin]
List = multi:a|b
Count = dword:0x10
)";
    WriteBytes(path, {text.begin(), text.end()});
    sim::Machine machine;
    sim::ScenarioError error;
    ASSERT_TRUE(sim::LoadScenario(path, machine, error)) << error.Text();
    const auto flash = machine.Drive('E')->Flash();
    ASSERT_EQ(flash.size(), 256u * 1024);
    EXPECT_EQ(flash[0], 0x11);
    // Flash beyond the image reads 0xFF.
    EXPECT_EQ(flash[128 * 1024], 0xFF);
    // Paths look up without case and accept / as a separator. from = image.bin copies the whole
    // image.
    EXPECT_EQ(machine.Files().Get("c:/zerfin/XPROFILE.BIN")->size(), image.size());
    // size = 2K is 2048 bytes, so index 2047 is the last one, filled with 0xAB.
    EXPECT_EQ(machine.Files().Get("C:\\logs\\big.bin")->at(2047), 0xAB);
    // read_only = yes makes WriteAll refuse.
    EXPECT_FALSE(machine.Files().WriteAll("C:\\logs\\big.bin", {1}));
    const auto* list = machine.registryState().Find(os::RegistryRoot::LocalMachine, "SOFTWARE\\Zerfin", "List");
    ASSERT_NE(list, nullptr);
    // multi:a|b splits at | into two strings. dword:0x10 reads as 16, and key paths compare
    // without case.
    EXPECT_EQ(list->strings, (std::vector<std::string>{"a", "b"}));
    const auto* count = machine.registryState().Find(os::RegistryRoot::LocalMachine, "software\\zerfin", "Count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->number, 16u);
}

}  // namespace
