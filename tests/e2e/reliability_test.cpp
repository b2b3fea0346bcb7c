// Updates that must not end as a success without proof, nor hold the program for days: a drive
// that acknowledges its commit without programming, and a drive that stops answering.
#include <algorithm>

#include "atapi/command_timeouts.h"
#include "e2e/run_fixture.h"

namespace e2e {
namespace {

// AutoStart, ExitAfterUpdate, Unattended (with "/S" the boxes are still shown), messages closing
// themselves after 3 s: a run nobody answers.
const std::map<int, char> kUnattended = {{7, '1'}, {8, '1'}, {25, '1'}, {27, '1'}, {28, '3'}};

// The packer's own option defaults with the positions of a test on top.
std::string DefaultOptionsWith(const std::map<int, char>& positions) {
    std::string options = pack::DefaultOptions();
    for (const auto& [position, value] : positions) options[static_cast<std::size_t>(position - 1)] = value;
    return options;
}

// A package made with the packer's defaults proves its writes: a drive whose commits program
// nothing is reported as failed, whether it takes the image in one pass or in banks.
TEST(Proof, APackageWithTheDefaultChecksCatchesACommitThatProgramsNothing) {
    for (const char* transfer : {"transfer_flags = 0", "transfer_flags = 1"}) {
        SCOPED_TRACE(transfer);
        RunHarness run;
        run.Pack(run.StandardManifest(DefaultOptionsWith(kUnattended)));
        run.Machine(RunHarness::ModelDrive('E', "1.05", std::string("lie_commit = yes\n") + transfer));
        EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 259) << run.Transcript();
        EXPECT_EQ(run.Drive('E').Record().commits, 0u);
        EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.05");
        ASSERT_FALSE(run.Boxes().empty());
        EXPECT_EQ(run.Boxes().back().caption, "Error") << run.Transcript();
    }
}

// A drive that stops answering ends the update as failed within minutes: each command waits its
// own kind's time-out, and the retries multiply only that. Measured as the time the timed-out
// commands held the program on the fake clock (the user-interface thread's own waits run beside).
TEST(Timeouts, ADriveThatStopsAnsweringFailsTheUpdateWithinMinutes) {
    struct Case {
        const char* name;
        std::string fault;
        std::uint32_t timeouts;
        double seconds;
    };
    const Case cases[] = {
        // The last 4096-byte chunk of the 1 MiB image, at 0x0FF000: 3 sends by 4 tries.
        {"last chunk", "timeout_command = 3B05010FF000:1-1000", 12, 12.0 * atapi::kTransferTimeoutSeconds},
        // The commit: offset and length 0, sent three times.
        {"commit", "timeout_command = 3B0501000000000000:1-1000", 3, 3.0 * atapi::kProgrammingTimeoutSeconds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunHarness run;
        run.Pack(run.StandardManifest(Options(kUnattended)));
        run.Machine(RunHarness::ModelDrive('E', "1.05", c.fault));
        EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 259) << run.Transcript();
        const sim::DriveRecord record = run.Drive('E').Record();
        EXPECT_EQ(record.timeouts, c.timeouts);
        EXPECT_DOUBLE_EQ(record.timeoutSeconds, c.seconds);
        EXPECT_LT(record.timeoutSeconds, 15.0 * 60.0);
        EXPECT_EQ(record.commits, 0u);
        ASSERT_FALSE(run.Boxes().empty());
        EXPECT_EQ(run.Boxes().back().caption, "Error") << run.Transcript();
    }
}

// The run log's failure line ("TD:E=1," and the failed drives' lines) names the drive with this
// revision.
bool FailureNames(const std::string& log, const std::string& revision) {
    const std::size_t failure = log.find("TD:E=1,");
    if (failure == std::string::npos) return false;
    const std::size_t end = log.find("TD:E=2", failure);
    return log.substr(failure, end - failure).find(std::string(kProduct) + "      " + revision) != std::string::npos;
}

bool Contains(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// A banked drive whose third commit fails keeps banks 0 and 1 of the new firmware: it reports the
// new revision over a mixed image. The failure says what the drive reports now, and running the
// package again repairs it; a drive whose flash is the package's image is still turned away.
TEST(Repair, AHalfWrittenBankedDriveIsNamedAsItIsAndRepairedByRunningThePackageAgain) {
    const std::string banked = "transfer_flags = 1\n";
    std::vector<std::uint8_t> halfWritten;
    {
        RunHarness run;
        run.Pack(run.StandardManifest(DefaultOptionsWith(kUnattended)));
        run.Machine(RunHarness::ModelDrive('E', "1.05", banked + "fail_command = 3B0501000000000000:3-100"));
        EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 259) << run.Transcript();
        EXPECT_EQ(run.Drive('E').Record().commits, 2u);
        ASSERT_EQ(run.Drive('E').Identity().Revision(), "1.06");
        ASSERT_FALSE(run.Boxes().empty());
        EXPECT_NE(run.Boxes().back().text.find("1.06"), std::string::npos) << run.Transcript();
        EXPECT_TRUE(FailureNames(run.Log(), "1.06")) << run.Log();
        halfWritten = run.Drive('E').Flash();
    }

    std::vector<std::uint8_t> repaired;
    {
        RunHarness run;
        run.Pack(run.StandardManifest(DefaultOptionsWith(kUnattended)));
        run.WriteImage("half.bin", halfWritten);
        run.Machine(RunHarness::ModelDrive('E', "1.06", banked + "flash_file = half.bin\nidentity_from_flash = yes"));
        EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 0) << run.Transcript();
        EXPECT_TRUE(Contains(run.Codes(), "CHG:RP=1")) << run.Log();
        EXPECT_EQ(run.Drive('E').Record().commits, 16u);
        EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.06");
        repaired = run.Drive('E').Flash();
    }
    EXPECT_NE(repaired, halfWritten);

    {
        RunHarness run;
        run.Pack(run.StandardManifest(DefaultOptionsWith(kUnattended)));
        run.WriteImage("whole.bin", repaired);
        run.Machine(RunHarness::ModelDrive('E', "1.06", banked + "flash_file = whole.bin\nidentity_from_flash = yes"));
        run.RunProgram({"/S", "/LOG"});
        EXPECT_FALSE(Contains(run.Codes(), "CHG:RP=1")) << run.Log();
        EXPECT_EQ(run.Drive('E').Record().commits, 0u);
    }
}

// The flash bytes a drive sent back through READ BUFFER of buffer F0h during the run.
std::uint64_t FlashBytesRead(const sim::DriveRecord& record) {
    std::uint64_t bytes = 0;
    for (const sim::ReceivedCommand& command : record.commands)
        if (command.cdb[0] == 0x3C && command.cdb[2] == 0xF0 && command.good)
            bytes += std::uint64_t{command.cdb[6]} << 16 | std::uint64_t{command.cdb[7]} << 8 | command.cdb[8];
    return bytes;
}

// After a good update the drive reports the new revision, which the rule (1.00 to 1.05) no longer
// covers. Where the update proved the image in place (the post-write check read it back, or the
// drive named the new revision of the package's own image), the list built afterwards does not
// read the flash again; where nothing proved it, the repair check compares it with the image.
TEST(Repair, ADriveVerifiedByItsUpdateIsNotComparedAgain) {
    struct Case {
        const char* name;
        std::map<int, char> checks;
        bool compared;
    };
    const Case cases[] = {
        {"post-write check", {{18, '1'}}, false},
        {"revision check", {{23, '1'}}, false},
        {"no check", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, char> positions = kUnattended;
        positions.insert(c.checks.begin(), c.checks.end());
        RunHarness run;
        run.Pack(run.StandardManifest(Options(positions)));
        run.Machine(RunHarness::ModelDrive('E', "1.05"));
        EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 0) << run.Transcript();
        EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.06");
        const std::uint64_t read = FlashBytesRead(run.Drive('E').Record());
        const std::uint64_t checkRead = c.checks.contains(18) ? kImageSize : 0;
        if (c.compared) {
            EXPECT_GE(read, checkRead + kImageSize);
        } else {
            EXPECT_LT(read, checkRead + 64 * 1024) << "the flash was compared again";
        }
    }
}

constexpr std::size_t kBank = 64 * 1024;

// A drive of the package's model whose every command takes a modelled millisecond, so that the
// clock shows how long its flash took to read.
std::string TimedDrive(char letter, const std::string& revision, const std::string& more = "") {
    std::string section = RunHarness::ModelDrive(letter, revision, more);
    const std::string untimed = "latency_ms = 0";
    section.replace(section.find(untimed), untimed.size(), "latency_ms = 1");
    return section;
}

// The flash as a banked update leaves it when its third commit fails: banks 0 and 1 of the
// image written (by default the package's), the rest still the firmware it replaced.
std::vector<std::uint8_t> HalfWrittenFlash(std::vector<std::uint8_t> flash = FirmwareImage(kImageSize, kVendor, kProduct,
                                                                                          "1.06")) {
    const std::vector<std::uint8_t> replaced = FirmwareImage(kImageSize, kVendor, kProduct, "1.05", 5);
    std::copy(replaced.begin() + 2 * kBank, replaced.end(), flash.begin() + 2 * kBank);
    return flash;
}

// The modelled times of the first and the last flash read longer than one block a drive
// answered: the repair check's reads.
struct ReadSpan {
    double first = -1;
    double last = -1;
    double Seconds() const { return last - first; }
};

ReadSpan LongFlashReads(const sim::DriveRecord& record) {
    ReadSpan span;
    for (const sim::ReceivedCommand& command : record.commands) {
        const std::uint32_t length = command.cdb[6] << 16 | command.cdb[7] << 8 | command.cdb[8];
        if (command.cdb[0] != 0x3C || command.cdb[2] != 0xF0 || length <= 128) continue;
        if (span.first < 0) span.first = command.atSeconds;
        span.last = command.atSeconds;
    }
    return span;
}

// The drives' comparisons ran at once: every drive was being read while every other was, and
// all of them together took less than their two longest one after the other (in turn they would
// take the sum of all).
void ExpectComparedAtOnce(RunHarness& run, const std::vector<char>& letters) {
    std::vector<ReadSpan> spans;
    std::string shown;
    for (const char letter : letters) {
        spans.push_back(LongFlashReads(run.Drive(letter).Record()));
        shown += std::string(1, letter) + ": " + std::to_string(spans.back().first) + " .. " + std::to_string(spans.back().last) + "\n";
        ASSERT_GE(spans.back().first, 0) << letter << " was not compared";
    }
    double latestStart = 0, earliestEnd = 1e9, earliestStart = 1e9, latestEnd = 0;
    std::vector<double> lengths;
    for (const ReadSpan& span : spans) {
        latestStart = std::max(latestStart, span.first);
        earliestEnd = std::min(earliestEnd, span.last);
        earliestStart = std::min(earliestStart, span.first);
        latestEnd = std::max(latestEnd, span.last);
        lengths.push_back(span.Seconds());
    }
    std::sort(lengths.rbegin(), lengths.rend());
    EXPECT_LT(latestStart, earliestEnd) << shown;
    EXPECT_LT(latestEnd - earliestStart, lengths[0] + lengths[1]) << shown;
}

std::string CheckVerdict(const std::vector<std::string>& codes, int line) {
    const std::string prefix = "CK:" + std::to_string(line) + "=";
    for (const std::string& code : codes)
        if (code.rfind(prefix, 0) == 0) return code.substr(prefix.size());
    return "(none)";
}

// Four drives on the package's new revision, which its rule does not cover, two of them
// half-written: the list compares their flashes with the image at once. Each gets the verdict it
// gets as the only drive of the machine (the half-written a repair, the whole ones left alone),
// and each drive's flash was read.
TEST(Repair, TheListComparesSeveralDrivesAtOnceWithTheVerdictsEachGetsAlone) {
    struct Drive {
        char letter;
        bool halfWritten;
    };
    const Drive drives[] = {{'E', true}, {'F', false}, {'G', true}, {'H', false}};
    const auto prepare = [](RunHarness& run) {
        run.Pack(run.StandardManifest(DefaultOptionsWith(kUnattended)));
        run.WriteImage("half.bin", HalfWrittenFlash());
        run.WriteImage("whole.bin", FirmwareImage(kImageSize, kVendor, kProduct, "1.06"));
    };
    const auto section = [](const Drive& drive) {
        return TimedDrive(drive.letter, "1.06",
                          std::string("identity_from_flash = yes\nflash_file = ") +
                              (drive.halfWritten ? "half.bin" : "whole.bin"));
    };

    // Alone, a whole drive ends the run with the no-match report; the list's verdict is in the log.
    std::map<char, bool> repairedAlone;
    for (const Drive& drive : drives) {
        RunHarness run;
        prepare(run);
        run.Machine(section(drive));
        run.RunProgram({"/CHECK", "/LOG"});
        repairedAlone[drive.letter] = Contains(run.Codes(), "CHG:RP=1");
        EXPECT_EQ(repairedAlone[drive.letter], drive.halfWritten) << drive.letter << "\n" << run.Log();
    }

    RunHarness run;
    prepare(run);
    std::string scenario;
    for (const Drive& drive : drives) scenario += section(drive);
    run.Machine(scenario);
    EXPECT_EQ(run.RunProgram({"/CHECK", "/LOG"}), 100) << run.Transcript();
    const std::vector<std::string> codes = run.LogCodes();
    for (int line = 0; line < 4; ++line) {
        const Drive& drive = drives[line];
        SCOPED_TRACE(std::string("drive ") + drive.letter);
        EXPECT_EQ(CheckVerdict(codes, line), repairedAlone[drive.letter] ? "REPAIR" : "REFUSE,NOT_ALLOWED") << run.Log();
        // Bank 0 and then the image up to its first difference, or the whole image.
        EXPECT_GE(FlashBytesRead(run.Drive(drive.letter).Record()), drive.halfWritten ? 3 * kBank : kBank + kImageSize);
    }
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "CHG:RP=1"), 2) << run.Log();
    ExpectComparedAtOnce(run, {'E', 'F', 'G', 'H'});
}

// Three drives updated with nothing to prove the update: the list built after it compares each
// one's flash with the image (none is half-written), all of them at once.
TEST(Repair, TheListAfterAnUpdateComparesTheUpdatedDrivesAtOnce) {
    RunHarness run;
    run.Pack(run.StandardManifest(Options(kUnattended)));
    run.Machine(TimedDrive('E', "1.05") + TimedDrive('F', "1.04") + TimedDrive('G', "1.00"));
    EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 0) << run.Transcript();
    for (const char letter : {'E', 'F', 'G'}) {
        SCOPED_TRACE(std::string("drive ") + letter);
        EXPECT_EQ(run.Drive(letter).Identity().Revision(), "1.06");
        EXPECT_GE(FlashBytesRead(run.Drive(letter).Record()), kBank + kImageSize);
    }
    EXPECT_FALSE(Contains(run.Codes(), "CHG:RP=1")) << run.Log();
    ExpectComparedAtOnce(run, {'E', 'F', 'G'});
}

// A package with two slots of the same new revision, each with an image of its own. A drive
// half-written with the second slot's image differs from the first slot's already in bank 0, so a
// later round compares it with the second's; the drive half-written with the first slot's image is
// judged in the first round. Both are offered the repair.
TEST(Repair, ADriveThatIsNotTheFirstSlotsIsComparedWithTheNextSlotInALaterRound) {
    RunHarness run;
    pack::Manifest manifest = run.StandardManifest(DefaultOptionsWith(kUnattended));
    manifest.rules.push_back({.group = 1, .entry = 0, .low = "1.00", .high = "1.05", .vendor = Padded(kVendor, 8),
                              .product = Padded(kProduct, 16), .extra = ""});
    pack::SlotEntry second = manifest.slots.front();
    second.slot = 2;
    const std::vector<std::uint8_t> secondImage = FirmwareImage(kImageSize, kVendor, kProduct, "1.06", 9);
    second.imagePath = run.WriteImage("second-1.06.bin", secondImage);
    second.slotBlockSeed = 817;
    manifest.slots.push_back(second);
    run.Pack(manifest);
    run.WriteImage("second-half.bin", HalfWrittenFlash(secondImage));
    run.WriteImage("first-half.bin", HalfWrittenFlash());
    run.Machine(TimedDrive('E', "1.06", "identity_from_flash = yes\nflash_file = second-half.bin") +
                TimedDrive('F', "1.06", "identity_from_flash = yes\nflash_file = first-half.bin"));
    EXPECT_EQ(run.RunProgram({"/CHECK", "/LOG"}), 100) << run.Transcript();
    const std::vector<std::string> codes = run.LogCodes();
    EXPECT_EQ(CheckVerdict(codes, 0), "REPAIR") << run.Log();
    EXPECT_EQ(CheckVerdict(codes, 1), "REPAIR") << run.Log();
    // E: bank 0 against the first slot, then bank 0 and the image up to its difference against
    // the second; F: the second part only, against the first slot.
    EXPECT_GE(FlashBytesRead(run.Drive('E').Record()), 5 * kBank);
    EXPECT_LT(FlashBytesRead(run.Drive('F').Record()), 5 * kBank);
}

// A drive that takes one block per flash read refuses the checks' first long read; they go on
// block by block and still judge right: the post-write check passes the update, the repair check
// tells a half-written drive from a whole one.
TEST(Repair, ChecksReadADriveThatRefusesLongReadsBlockByBlock) {
    {
        std::map<int, char> postWriteCheck = kUnattended;
        postWriteCheck[18] = '1';
        RunHarness run;
        run.Pack(run.StandardManifest(Options(postWriteCheck)));
        run.Machine(RunHarness::ModelDrive('E', "1.05", "long_flash_reads = no"));
        EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 0) << run.Transcript();
        const sim::DriveRecord record = run.Drive('E').Record();
        std::size_t refused = 0, blocks = 0;
        for (const sim::ReceivedCommand& command : record.commands) {
            if (command.cdb[0] != 0x3C || command.cdb[2] != 0xF0) continue;
            const std::uint32_t length = command.cdb[6] << 16 | command.cdb[7] << 8 | command.cdb[8];
            if (length > 128) {
                EXPECT_FALSE(command.good);
                EXPECT_EQ(command.senseKey, 5);
                ++refused;
            } else if (command.good) {
                ++blocks;
            }
        }
        EXPECT_GE(refused, 1u);
        EXPECT_GE(blocks, kImageSize / 128);
    }
    {
        RunHarness run;
        run.Pack(run.StandardManifest(DefaultOptionsWith(kUnattended)));
        run.WriteImage("half.bin", HalfWrittenFlash());
        run.WriteImage("whole.bin", FirmwareImage(kImageSize, kVendor, kProduct, "1.06"));
        const std::string common = "long_flash_reads = no\nidentity_from_flash = yes\nflash_file = ";
        run.Machine(RunHarness::ModelDrive('E', "1.06", common + "half.bin") +
                    RunHarness::ModelDrive('F', "1.06", common + "whole.bin"));
        EXPECT_EQ(run.RunProgram({"/CHECK", "/LOG"}), 100) << run.Transcript();
        const std::vector<std::string> codes = run.LogCodes();
        EXPECT_EQ(CheckVerdict(codes, 0), "REPAIR") << run.Log();
        EXPECT_EQ(CheckVerdict(codes, 1), "REFUSE,NOT_ALLOWED") << run.Log();
    }
}

}  // namespace
}  // namespace e2e
