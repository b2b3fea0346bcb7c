// The WRITE BUFFER transfer against the simulated drive: whole updates in every order and form,
// the two-bank image, whole banks only, the refusals, the trace, and the faults of writing,
// reading back and committing.
#include <array>
#include <ostream>
#include <string>

#include "atapi/parser.h"
#include "cipher/rijndael.h"
#include "sim/drive_identity.h"
#include "tests/unit/atapi/transfer_fixture.h"

namespace transfer_test {
namespace {

using atapi::testing::RecordingSink;
using atapi::testing::SentCommand;

constexpr std::size_t kMiB = 1024 * 1024;
// The tests treat the first 0x8000 bytes of an image as the boot area: when `bootIncluded` is
// false, the flash there must stay erased (0xFF), and the compared range starts at this offset.
constexpr std::uint32_t kBootArea = 0x8000;

// Reads a big-endian 24-bit field from three CDB bytes starting at `at`. For example, bytes 01 00
// 00 at positions 3..5 give 0x010000. Each byte is promoted to int before shifting, so the top
// byte is not lost.
std::uint32_t Field24(const atapi::Cdb& cdb, int at) { return cdb[at] << 16 | cdb[at + 1] << 8 | cdb[at + 2]; }

// A commit is a WRITE BUFFER (0x3B) whose 24-bit fields at bytes 3 and 6 are both zero and whose
// byte 9 is 0x80, or 0xA0 for the commit that also carries the boot area.
bool IsCommit(const SentCommand& sent) {
    return sent.cdb[0] == 0x3B && Field24(sent.cdb, 3) == 0 && Field24(sent.cdb, 6) == 0 &&
           (sent.cdb[9] == 0x80 || sent.cdb[9] == 0xA0);
}

// Takes the log by value and moves each commit out, keeping the sent order; the tests read bank
// order from the positions in this list.
std::vector<SentCommand> Commits(std::vector<SentCommand> sent) {
    std::vector<SentCommand> commits;
    for (auto& command : sent) {
        if (IsCommit(command)) commits.push_back(std::move(command));
    }
    return commits;
}

// The data chunks of WRITE BUFFER that went to `offset` (profile chunks carry control 0x7F and
// are left out).
int WritesAt(const std::vector<SentCommand>& sent, std::uint32_t offset) {
    // Counts how many times the chunk at one offset was written, so retries of the same chunk show
    // up as counts above 1. Commands with no data out are not counted.
    int count = 0;
    for (const auto& command : sent) {
        if (command.cdb[0] == 0x3B && command.cdb[9] == 0 && Field24(command.cdb, 3) == offset && !command.dataOut.empty())
            ++count;
    }
    return count;
}

// The trailer a drive expects for an enciphered bank: the AES-CMAC of the bank enciphered in
// CBC mode, both under the key and chain the drive derives from its own extended inquiry.
std::array<std::uint8_t, 16> ExpectedTrailer(atapi::AtapiDevice& device, const Image& plain, std::uint32_t bank) {
    // This issues a real extended inquiry to the device, so it must be called only after the sent
    // log has been taken, or the inquiry would appear among the recorded commands.
    EXPECT_TRUE(device.ExtendedInquiry());
    std::array<std::uint8_t, sim::kExtendedInquiryLength> reply{};
    std::copy_n(device.ReplyBuffer(), reply.size(), reply.begin());
    const sim::TransferKey material = sim::DeriveDriveKey(reply);
    // Slices bank `bank` out of the plain image, from `bank * kBank` up to the start of the next
    // bank; the caller must keep `bank` inside the image.
    Image bankData(plain.begin() + bank * kBank, plain.begin() + (bank + 1) * kBank);
    cipher::CRijndael cipher;
    // Key and chain are both 16 bytes. The bank is enciphered in place in CBC mode, and the CMAC
    // is then taken over the ciphertext, not the plain bytes.
    cipher.SetKey(material.key.data(), material.chain.data(), 16, 16);
    cipher.EncryptBuffer(bankData.data(), bankData.data(), bankData.size(), cipher::CRijndael::CBC);
    std::array<std::uint8_t, 16> tag{};
    cipher::Cmac128(material.key.data(), bankData.data(), bankData.size(), tag.data());
    return tag;
}

// One full update scenario: the image size, the drive's transfer flags, cipher mode and bank
// modulus, the bank whose trailer is checked, and whether the image begins with the boot area.
struct UpdateCase {
    const char* name;
    std::size_t size;
    std::uint8_t flags;       // extended inquiry byte 112
    bool enciphered;
    std::uint8_t modulus;     // byte 111
    std::uint32_t cipherBank;  // (0xC2 + 0xE4) reduced by the modulus
    bool bootIncluded;
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const UpdateCase& c) { return out << c.name; }

class FullUpdate : public TransferTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(FullUpdate, FlashHoldsTheImageAndTheCommitsCarryControlAndTrailer) {
    const UpdateCase& c = GetParam();
    sim::DriveConfig config = TransferDrive();
    config.transferFlags = c.flags;
    // The drive is configured as enciphering with 0x01 and as plain with 0x00.
    config.encryption = c.enciphered ? 0x01 : 0x00;
    config.bankModulus = c.modulus;
    atapi::AtapiDevice& device = Open(config);

    Image image = Firmware(c.size, "ZR16");
    const Image original = image;
    ASSERT_TRUE(device.Writer().TransferFirmware(
        {.image = {image.data(), c.size}, .bootIncluded = c.bootIncluded}));
    const auto sent = TakeSent();

    // The transfer must not encipher or otherwise alter the caller's buffer in place.
    EXPECT_EQ(image, original) << "the caller's image comes back as it was given";
    // For example, a 1 MiB image without boot compares flash from 0x8000 to 0x100000 against the
    // same range of the image.
    const std::size_t from = c.bootIncluded ? 0 : kBootArea;
    EXPECT_EQ(Flash(from, c.size - from), Image(original.begin() + from, original.end()));
    if (!c.bootIncluded) {
        EXPECT_EQ(Flash(0, kBootArea), Image(kBootArea, 0xFF)) << "boot area left alone";
    }
    // The drive reports the revision string that `Firmware` embedded in the image.
    EXPECT_EQ(std::string(Drive().Identity().Revision()), "ZR16");

    // Only the low two flag bits select banked mode: 0x01 and 0x11 are banked, 0x00 is a single
    // pass with one commit.
    const bool banked = (c.flags & 0x03) == 1;
    const auto commits = Commits(sent);
    // A banked image makes one commit per whole bank, `c.size / kBank`. A single pass always makes
    // exactly one commit.
    const std::size_t banks = banked ? c.size / kBank : 1;
    ASSERT_EQ(commits.size(), banks);
    EXPECT_EQ(Drive().Record().commits, banks);
    for (std::size_t n = 0; n < banks; ++n) {
        const SentCommand& commit = commits[n];
        // Flag bit 0x10 reverses the order, so commit n names bank `banks - 1 - n`. With four
        // banks, for example, commit 0 names bank 3. A single pass always names bank 0.
        const bool reversed = (c.flags & 0x10) != 0;
        const std::uint32_t bank = !banked ? 0 : static_cast<std::uint32_t>(reversed ? banks - 1 - n : n);
        EXPECT_EQ(commit.cdb[10], bank) << "commit " << n;
        // Only the commit for bank 0 of an image that includes the boot area carries 0xA0.
        const bool withBoot = c.bootIncluded && bank == 0;
        EXPECT_EQ(commit.cdb[9], withBoot ? 0xA0 : 0x80) << "commit " << n;
        // Enciphered commits carry a 16-byte trailer and plain commits carry none; only the
        // trailer of `cipherBank`'s commit (or the single commit) is compared byte for byte.
        EXPECT_EQ(commit.dataOut.size(), c.enciphered ? 16u : 0u) << "commit " << n;
        if (c.enciphered && (!banked || bank == c.cipherBank)) {
            // Even in single-pass mode the expected trailer covers just the `cipherBank` slice of
            // the image, not the whole image.
            const auto trailer = ExpectedTrailer(device, original, c.cipherBank);
            EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), commit.dataOut.begin())) << "commit " << n;
        }
    }

    // A parser bound to the same device reads the flash back and checks it against the image; its
    // size argument must fit an int32.
    atapi::Parser parser({.device = &device}, {.clock = machine_.clock()});
    EXPECT_TRUE(parser.VerifyImage(image.data(), static_cast<std::int32_t>(c.size), c.bootIncluded));
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, FullUpdate,
    ::testing::Values(
        UpdateCase{"OneMiBSinglePassPlain", kMiB, 0x00, false, 8, 6, true},
        UpdateCase{"TwoMiBSinglePassEnciphered", 2 * kMiB, 0x00, true, 8, 6, false},
        UpdateCase{"OneMiBSinglePassEncipheredBankTwo", kMiB, 0x00, true, 3, 2, true},
        UpdateCase{"OneMiBBankedAscendingEnciphered", kMiB, 0x01, true, 8, 6, true},
        UpdateCase{"TwoMiBBankedAscendingPlain", 2 * kMiB, 0x01, false, 8, 6, false},
        UpdateCase{"TwoMiBBankedReversedPlain", 2 * kMiB, 0x11, false, 8, 6, true},
        UpdateCase{"TwoMiBBankedReversedEncipheredWideModulus", 2 * kMiB, 0x11, true, 9, 6, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without extended inquiry the drive gets the banked, reversed order: bank 1 is committed first
// with 0x80, then bank 0 with 0xA0.
TEST_F(TransferTest, TwoBankImageOnADriveWithoutExtendedInquiryGoesLastBankFirst) {
    sim::DriveConfig config = TransferDrive();
    config.extendedInquiry = false;
    atapi::AtapiDevice& device = Open(config);
    Image image = Firmware(2 * kBank, "ZR17");

    ASSERT_TRUE(device.Writer().TransferFirmware({.image = {image.data(), static_cast<std::size_t>(2 * kBank)}, .bootIncluded = true}));
    const auto commits = Commits(TakeSent());
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].cdb[10], 1);
    EXPECT_EQ(commits[0].cdb[9], 0x80);
    EXPECT_EQ(commits[1].cdb[10], 0);
    EXPECT_EQ(commits[1].cdb[9], 0xA0) << "only bank 0 carries the boot area";
    EXPECT_EQ(Flash(0, 2 * kBank), image);
}

// 3 * kBank + 1000 bytes gives three commits; the trailing 1000 bytes are dropped and their flash
// stays erased.
TEST_F(TransferTest, BankedTransferSendsWholeBanksOnly) {
    sim::DriveConfig config = TransferDrive();
    config.transferFlags = 0x01;
    atapi::AtapiDevice& device = Open(config);
    const std::uint32_t size = 3 * kBank + 1000;
    Image image = Firmware(size, "ZR17");

    ASSERT_TRUE(device.Writer().TransferFirmware(
        {.image = {image.data(), size}, .bootIncluded = true}));
    EXPECT_EQ(Commits(TakeSent()).size(), 3u);
    EXPECT_EQ(Flash(0, 3 * kBank), Image(image.begin(), image.begin() + 3 * kBank));
    EXPECT_EQ(Flash(3 * kBank, 1000), Image(1000, 0xFF)) << "the bytes after the last whole bank are not sent";
}

struct RefusalCase {
    const char* name;
    std::uint8_t modulus;
    std::uint8_t flags;
    std::uint32_t size;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

class Refusal : public TransferTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each refusal must be decided before any WRITE BUFFER goes out, so neither the sent log nor the
// drive's record shows a command or a commit.
TEST_P(Refusal, NoDataIsSent) {
    const RefusalCase& c = GetParam();
    sim::DriveConfig config = TransferDrive();
    config.bankModulus = c.modulus;
    config.transferFlags = c.flags;
    atapi::AtapiDevice& device = Open(config);
    Image image = Firmware(c.size, "ZR17");

    EXPECT_FALSE(device.Writer().TransferFirmware({.image = {image.data(), c.size}}));
    EXPECT_TRUE(SentWith(0x3B).empty());
    EXPECT_EQ(Drive().Record().commits, 0u);
}

// A zero bank modulus is refused, and so is a banked drive given 4096 bytes, which is less than
// one whole bank.
INSTANTIATE_TEST_SUITE_P(Transfers, Refusal,
                         ::testing::Values(RefusalCase{"BankModulusZeroNamesNoBank", 0, 0x00, 256 * 1024},
                                           RefusalCase{"BankedDriveImageBelowOneBank", 8, 0x01, 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sink is cleared after `Open` so output from opening the device is not counted. Without
// `.trace`, nothing is written at all; with it, the text starts with "AW1> " and includes per-bank
// lines and the CDB dumps.
TEST_F(TransferTest, TraceFollowsTheTraceFlag) {
    RecordingSink sink;
    sim::DriveConfig config = TransferDrive();
    config.transferFlags = 0x01;
    atapi::AtapiDevice& device = Open(config, &sink);
    sink.Clear();
    Image image = Firmware(2 * kBank, "ZR17");

    ASSERT_TRUE(device.Writer().TransferFirmware({.image = {image.data(), static_cast<std::size_t>(2 * kBank)}}));
    EXPECT_EQ(sink.text(), "") << "trace off: not even the commands";

    ASSERT_TRUE(device.Writer().TransferFirmware({.image = {image.data(), static_cast<std::size_t>(2 * kBank)}, .trace = &sink}));
    const std::string& text = sink.text();
    EXPECT_EQ(text.rfind("AW1> \n", 0), 0u);
    for (const char* line : {"AW1>L=1 \n", "AW1>WB1=1>ERR=-1 \n", "AW1>L=2 \n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_NE(text.find("CDB[3B, 05, 01"), std::string::npos) << "the commands are traced too";
}

// `indicator` is the writer's attempt indicator after the transfer, `writesOfFirstChunk` is how
// often the data at offset 0 went out, and `traceLine` must appear somewhere in the trace.
struct FaultCase {
    const char* name;
    sim::DriveFaults faults;
    bool succeeds;
    std::int32_t indicator;
    int writesOfFirstChunk;
    const char* traceLine;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.name; }

class BankFault : public TransferTest, public ::testing::WithParamInterface<FaultCase> {};

// One bank with the boot area included. A commit is recorded only when the transfer succeeds.
TEST_P(BankFault, EndsWithItsIndicator) {
    const FaultCase& c = GetParam();
    RecordingSink sink;
    sim::DriveConfig config = TransferDrive();
    config.faults = c.faults;
    atapi::AtapiDevice& device = Open(config);
    Image image = Firmware(kBank, "ZR17");

    EXPECT_EQ(device.Writer().TransferFirmware(
        {.image = {image.data(), static_cast<std::size_t>(kBank)}, .trace = &sink, .bootIncluded = true}), c.succeeds);
    EXPECT_EQ(device.Writer().WriteAttemptIndicator(), c.indicator);
    // For example, four corrupted readbacks followed by a match write the first chunk 5 times
    // (four retries plus the good one). A failing read or a refused commit writes it only once.
    EXPECT_EQ(WritesAt(TakeSent(), 0), c.writesOfFirstChunk);
    // On failure the first 2000 characters of the trace are printed to aid diagnosis.
    EXPECT_NE(sink.text().find(c.traceLine), std::string::npos) << sink.text().substr(0, 2000);
    EXPECT_EQ(Drive().Record().commits, c.succeeds ? 1u : 0u);
}

// Builds default faults and lets a lambda set one field, so each case in the table can be written
// inline.
sim::DriveFaults Faults(std::function<void(sim::DriveFaults&)> set) {
    sim::DriveFaults faults;
    set(faults);
    return faults;
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, BankFault,
    ::testing::Values(
        FaultCase{"DiffersFourTimesThenMatches", Faults([](auto& f) { f.corruptReadbacks = 4; }), true, -1, 5,
                  "AW1>WB2=1>ERR=-1"},
        FaultCase{"AlwaysDiffers", Faults([](auto& f) { f.corruptReadbacksAlways = true; }), false, 4, 15,
                  "AW1>WBTD=0>ERR=4"},
        FaultCase{"WritesFail", Faults([](auto& f) { f.failCommands = {{{0x3B, 0x05, 0x01}, 1, 1000000}}; }), false, 2,
                  12, "AW1>WBTD=0>ERR=2"},
        FaultCase{"ReadsFail", Faults([](auto& f) { f.failCommands = {{{0x3C, 0x01, 0x01}, 1, 1000000}}; }), false, 3, 1,
                  "AW1>WBTD=0>ERR=3"},
        FaultCase{"CommitRefused", Faults([](auto& f) { f.refuseCommit = true; }), false, 3, 1, "AW1>WB2=0>ERR=3"}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes bank 2 of a four-bank image in 4096-byte chunks, expecting 16 WRITE BUFFER commands and
// indicator 5. The first command names bank 2 at byte 10 and carries that bank's first 4096 bytes.
// Bank 4 is past the image's end and is refused.
TEST_F(TransferTest, WriteAndVerifyBankReportsDoneAndTakesTheBankFromTheImage) {
    atapi::AtapiDevice& device = Open();
    const Image image = Firmware(4 * kBank, "ZR17");
    ASSERT_TRUE(device.Writer().WriteAndVerifyBank({image.data(), 4 * kBank}, 2, 4096));
    EXPECT_EQ(device.Writer().WriteAttemptIndicator(), 5);
    const auto writes = SentWith(0x3B);
    ASSERT_EQ(writes.size(), 16u);
    EXPECT_EQ(writes.front().cdb[10], 2);
    EXPECT_EQ(writes.front().dataOut, Image(image.begin() + 2 * kBank, image.begin() + 2 * kBank + 4096));
    EXPECT_FALSE(device.Writer().WriteAndVerifyBank({image.data(), 4 * kBank}, 4, 4096)) << "bank past the image";
}

}  // namespace
}  // namespace transfer_test
