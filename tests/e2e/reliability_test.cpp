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

}  // namespace
}  // namespace e2e
