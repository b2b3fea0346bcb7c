// Check-only runs and the run's report inside whole runs on the storage stack: a check sends the
// drives nothing but reads, moves no tray and prepares nothing; the report ties each drive's
// outcome to the right drive when several are written at once. (zerfin_sim_report_test.sh runs
// the same on every back-end as a process and validates the report against its schema.)
#include <nlohmann/json.hpp>

#include "e2e/run_fixture.h"

namespace e2e {
namespace {

// CheckDiscAndTray, AutoStart, ExitAfterUpdate, Unattended: a run that would prepare the drive,
// start by itself and talk.
const std::string kTalkingAutomatic = Options({{4, '1'}, {7, '1'}, {8, '1'}, {27, '1'}});

// What the simulated drive counts as a read: status, identity, capabilities, READ BUFFER, the
// extended revision and the vendor information reads (flash id, flash blocks, registers, the
// information block). Everything else (WRITE BUFFER, the tray, PREVENT ALLOW, register writes,
// memory pokes, the handshake, the closing command, the downloads) changes the drive.
bool IsRead(const std::array<std::uint8_t, 12>& cdb) {
    switch (cdb[0]) {
        case 0x00: case 0x03: case 0x12: case 0x1A: case 0x25: case 0x3C: case 0x46: case 0x4A: case 0x51:
        case 0x5A: case 0xF3:
            return true;
        case 0xDF: return cdb[1] == 0x11 || cdb[1] == 0x83 || cdb[1] == 0x03 || cdb[1] == 0x89;
        default: return false;
    }
}

std::string Hex(const std::array<std::uint8_t, 12>& cdb) {
    char text[40];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", cdb[0], cdb[1], cdb[2], cdb[3]);
    return text;
}

nlohmann::json Report(RunHarness& run, const std::string& path) {
    return nlohmann::json::parse(run.SimMachine().Files().Text(path));
}

const nlohmann::json& DriveAt(const nlohmann::json& report, const std::string& address) {
    for (const auto& drive : report["drives"])
        if (drive["address"] == address) return drive;
    throw std::runtime_error("no drive at " + address);
}

TEST(CheckOnly, ReadsTheDrivesAndLeavesThemAsTheyWere) {
    RunHarness run;
    run.Pack(run.StandardManifest(kTalkingAutomatic));
    run.Machine(RunHarness::ModelDrive('E', "1.05", "disc = yes") + RunHarness::ModelDrive('F', "1.06"));
    const std::vector<std::uint8_t> flash = run.Drive('E').Flash();
    run.User().Press("OK");  // the findings
    EXPECT_EQ(run.RunProgram({"/CHECK", "/LOG"}), common::exit_code::kWouldUpdate) << run.Transcript() << run.Log();

    for (char letter : {'E', 'F'}) {
        const sim::DriveRecord record = run.Drive(letter).Record();
        for (const sim::ReceivedCommand& command : record.commands)
            EXPECT_TRUE(IsRead(command.cdb)) << letter << ": " << Hex(command.cdb);
        EXPECT_EQ(record.commits + record.downloads + record.reboots, 0u) << letter;
    }
    EXPECT_EQ(run.Drive('E').Flash(), flash);
    EXPECT_TRUE(run.Drive('E').Medium().discPresent);
    EXPECT_FALSE(run.Drive('E').Medium().trayOpen);

    // No notice, no preparation, no update command: the findings, the log's codes and the end.
    ASSERT_EQ(run.Boxes().size(), 1u) << run.Transcript();
    EXPECT_EQ(run.Boxes()[0].caption, "Check");
    EXPECT_NE(run.Boxes()[0].text.find("E: 1-0-0-0  KALDORA DVD-RW KD-816S 1.05: update to 1.06"), std::string::npos)
        << run.Boxes()[0].text;
    EXPECT_NE(run.Boxes()[0].text.find("F: 1-0-1-0  KALDORA DVD-RW KD-816S 1.06: left alone"), std::string::npos)
        << run.Boxes()[0].text;
    const std::vector<std::string> codes = run.LogCodes();
    for (const char* code : {"CK=1", "CK:0=UPDATE", "CK:1=REFUSE,NOT_ALLOWED", "CK:E=1"})
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code << "\n" << run.Log();
    for (const char* code : {"ZR=1", "PP=1", "UP:E=0"})
        EXPECT_EQ(std::find(codes.begin(), codes.end(), code), codes.end()) << code << "\n" << run.Log();
}

// A drive on the package's revision with the same-revision refusal: the check finds nothing to do.
TEST(CheckOnly, ADriveThatHasTheFirmwareEndsWithSuccess) {
    RunHarness run;
    pack::Manifest manifest = run.StandardManifest(Options({{7, '1'}, {8, '1'}, {17, '1'}}));
    manifest.rules[0].high = "1.06";
    run.Pack(manifest);
    run.Machine(RunHarness::ModelDrive('E', "1.06"));
    EXPECT_EQ(run.RunProgram({"/check", "/S", "/REPORT", "C:\\report.json"}), common::exit_code::kSuccess)
        << run.Transcript() << run.Log();
    const nlohmann::json report = Report(run, "C:\\report.json");
    EXPECT_EQ(report["run"]["result"], "nothing-to-do");
    EXPECT_EQ(DriveAt(report, "E: 1-0-0-0")["reason"], "same-firmware");
    EXPECT_EQ(run.Drive('E').Record().commits, 0u);
}

// Two drives written at once, one refusing its commit: each outcome lands on its own drive, with
// the revision each reports afterwards.
TEST(RunReport, RecordsEachDrivesOutcomeOnItsOwnDrive) {
    RunHarness run;
    run.Pack(run.StandardManifest(kTalkingAutomatic));
    run.Machine(RunHarness::ModelDrive('E', "1.05") + RunHarness::ModelDrive('F', "1.04", "refuse_commit = yes"));
    run.User().Press("OK");  // the failure
    EXPECT_EQ(run.RunProgram({"/S", "/REPORT", "C:\\report.json"}), common::exit_code::kNotDone) << run.Transcript();
    const nlohmann::json report = Report(run, "C:\\report.json");
    EXPECT_EQ(report["run"]["result"], "failed");
    EXPECT_EQ(report["run"]["exitCode"], 259);
    const nlohmann::json& written = DriveAt(report, "E: 1-0-0-0");
    EXPECT_EQ(written["outcome"], "updated");
    EXPECT_EQ(written["revisionAfter"], "1.06");
    EXPECT_TRUE(written["errorCode"].is_null());
    const nlohmann::json& failed = DriveAt(report, "F: 1-0-1-0");
    EXPECT_EQ(failed["outcome"], "failed");
    EXPECT_EQ(failed["revisionBefore"], "1.04");
    EXPECT_EQ(failed["revisionAfter"], "1.04");
    EXPECT_EQ(failed["errorCode"], 0x2A);
    EXPECT_EQ(failed["errorText"], "the firmware transfer failed");
    EXPECT_LE(failed["start"]["seconds"].get<double>(), failed["end"]["seconds"].get<double>());
}

// The report is the run's record also when the configuration block is refused before the command
// line is read; without "/REPORT" no report is written.
TEST(RunReport, IsWrittenForARefusedBlockAndOnlyWhenAskedFor) {
    RunHarness refused;
    refused.Pack(refused.StandardManifest(kTalkingAutomatic));
    refused.regions_->Config.Options[4] = 'x';  // an option that is not a digit
    refused.Machine(RunHarness::ModelDrive('E', "1.05"));
    refused.User().Press("OK");  // the block's error
    EXPECT_EQ(refused.RunProgram({"/REPORT", "C:\\report.json"}), common::exit_code::kFailure);
    const nlohmann::json report = Report(refused, "C:\\report.json");
    EXPECT_EQ(report["run"]["stoppedBy"], "BLOCK=0");
    EXPECT_TRUE(report["package"]["images"].empty());
    EXPECT_TRUE(report["drives"].empty());

    RunHarness plain;
    plain.Pack(plain.StandardManifest(kTalkingAutomatic));
    plain.Machine(RunHarness::ModelDrive('E', "1.05"));
    EXPECT_EQ(plain.RunProgram({"/S"}), 0) << plain.Transcript();
    EXPECT_FALSE(plain.SimMachine().Files().Exists("C:\\report.json"));
}

}  // namespace
}  // namespace e2e
