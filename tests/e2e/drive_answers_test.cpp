// The drives' answers kept for the run: the main start-up scenarios run once with the answers
// kept and once with every read going to the drive, and end with the same decisions, the same
// log codes, the same windows and the same drives; with the answers kept, no drive receives the
// same read twice during the start-up.
#include <algorithm>
#include <array>
#include <limits>
#include <set>

#include "e2e/run_fixture.h"

namespace e2e {
namespace {

using CdbBytes = std::array<std::uint8_t, 12>;
constexpr std::uint8_t kUnitAttention = 0x06;

const std::string kOtherModel =
    "[drive G]\nvendor = OTHERCO\nproduct = \"DVD-ROM XR-20\"\nrevision = 2.00\nlatency_ms = 0\naddress = 1:0:2:0\n\n";

struct Scenario {
    const char* name;
    std::map<int, char> options;
    std::string machine;
    std::vector<std::string> arguments;
    // The user's steps, for the interactive runs.
    std::function<void(RunHarness&)> user;
    std::map<char, std::string> revisions;  // each drive's revision at the end
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// What a run decided and showed: exit code, the log without the command trace, every window, and
// each drive's revision and commits.
struct Outcome {
    std::int32_t exitCode = 0;
    std::vector<std::string> log;
    std::string transcript;
    std::map<char, std::string> drives;
    std::map<char, std::vector<sim::ReceivedCommand>> commands;
};

bool IsTraceLine(const std::string& line) {
    return line.starts_with("SELP=") || line.starts_with("SDEV=") || line.find("Elapsed time") != std::string::npos ||
           line.starts_with("CDB");
}

Outcome RunScenario(const Scenario& s, bool keepAnswers) {
    RunHarness run;
    run.keepDriveAnswers = keepAnswers;
    run.Pack(run.StandardManifest(Options(s.options)));
    run.Machine(s.machine);
    if (s.user) s.user(run);
    Outcome outcome;
    outcome.exitCode = run.RunProgram(s.arguments);
    for (const std::string& line : run.LogCodes())
        if (!IsTraceLine(line)) outcome.log.push_back(line);
    outcome.transcript = run.Transcript();
    for (const char letter : {'E', 'F', 'G', 'H'}) {
        if (run.SimMachine().Drive(letter) == nullptr) continue;
        const sim::DriveRecord record = run.Drive(letter).Record();
        outcome.drives[letter] = run.Drive(letter).Identity().Revision() + " commits " + std::to_string(record.commits);
        outcome.commands[letter] = record.commands;
    }
    return outcome;
}

// Reads that leave a drive as it was, by opcode (and the DF family's second byte).
bool IsRead(const CdbBytes& cdb) {
    static const std::set<std::uint8_t> kReads = {0x00, 0x03, 0x12, 0x3C, 0x46, 0x4A, 0x51, 0x5A};
    if (kReads.contains(cdb[0])) return true;
    if (cdb[0] == 0xDF) return cdb[1] == 0x83 || cdb[1] == 0x11 || cdb[1] == 0x89 || cdb[1] == 0x03;
    return cdb[0] == 0xF3 && cdb[1] == 0x0E;
}

// The answers that depend only on the firmware: standard and extended INQUIRY, flash blocks (DF 83
// and READ BUFFER of buffer F0h), the flash id, the vendor revision.
bool IsFirmwareRead(const CdbBytes& cdb) {
    return (cdb[0] == 0x12 && cdb[1] == 0) || (cdb[0] == 0xDF && (cdb[1] == 0x83 || cdb[1] == 0x11)) ||
           (cdb[0] == 0xF3 && cdb[1] == 0x0E) || (cdb[0] == 0x3C && cdb[1] == 0x01 && cdb[2] == 0xF0);
}

// When the start-up ends: the first command that changes a drive (preparation, transfer), on
// any drive; no end when none does.
std::uint64_t StartupEnd(const std::map<char, std::vector<sim::ReceivedCommand>>& drives) {
    std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
    for (const auto& [letter, commands] : drives) {
        const auto change = std::find_if(commands.begin(), commands.end(),
                                         [](const sim::ReceivedCommand& command) { return !IsRead(command.cdb); });
        if (change != commands.end()) end = std::min(end, change->order);
    }
    return end;
}

std::vector<sim::ReceivedCommand> StartupCommands(const std::vector<sim::ReceivedCommand>& commands, std::uint64_t end) {
    std::vector<sim::ReceivedCommand> startup;
    for (const sim::ReceivedCommand& command : commands) {
        if (command.order >= end) break;
        startup.push_back(command);
    }
    return startup;
}

const std::map<int, char> kAutomatic = {{7, '1'}, {8, '1'}};

// One matching drive preselected; Update; the success message; Close.
void PressUpdate(RunHarness& run, int line) {
    run.User().Select("cboDrives", line);
    run.User().Press("cmdUpdate");
    run.WaitForCompletion();
    run.User().Press("OK");
    run.User().Press("cmdClose");
}

const Scenario kScenarios[] = {
    {"OneDrive", kAutomatic, RunHarness::ModelDrive('E', "1.05"), {"/S", "/LOG"}, {}, {{'E', "1.06"}}},
    // Two to update, one of another model, one newer than the package. (A drive already on the new
    // revision has its whole flash compared with the image, a comparison that reads the drive itself.)
    {"FourMixedDrivesUpdateAll",
     kAutomatic,
     RunHarness::ModelDrive('E', "1.05") + RunHarness::ModelDrive('F', "1.00", "address = 1:0:1:0") + kOtherModel +
         RunHarness::ModelDrive('H', "1.07", "address = 1:0:3:0"),
     {"/S", "/LOG"},
     {},
     {{'E', "1.06"}, {'F', "1.06"}, {'G', "2.00"}, {'H', "1.07"}}},
    // The user picks the second line: the drive rules run again for it.
    {"SelectedLine",
     {{13, '1'}},
     RunHarness::ModelDrive('E', "1.05") + RunHarness::ModelDrive('F', "1.04", "address = 1:0:1:0") + kOtherModel,
     {"/LOG"},
     [](RunHarness& run) { PressUpdate(run, 1); },
     {{'E', "1.05"}, {'F', "1.06"}, {'G', "2.00"}}},
    // F fails every INQUIRY of the scan's ten tries: it stays nameless and is not matched.
    {"DriveFailsIdentification",
     kAutomatic,
     RunHarness::ModelDrive('E', "1.05") + RunHarness::ModelDrive('F', "1.05", "address = 1:0:1:0\nfail_command = 12:1-10"),
     {"/S", "/LOG"},
     {},
     {{'E', "1.06"}, {'F', "1.05"}}},
};

class KeptAnswers : public ::testing::TestWithParam<Scenario> {};

TEST_P(KeptAnswers, ChangeNoDecisionAndNoDriveReceivesTheSameReadTwiceDuringTheStartup) {
    const Outcome kept = RunScenario(GetParam(), true);
    const Outcome asked = RunScenario(GetParam(), false);
    EXPECT_EQ(kept.exitCode, asked.exitCode);
    EXPECT_EQ(kept.log, asked.log);
    EXPECT_EQ(kept.transcript, asked.transcript);
    EXPECT_EQ(kept.drives, asked.drives);
    for (const auto& [letter, revision] : GetParam().revisions) {
        EXPECT_EQ(kept.drives.at(letter).substr(0, 4), revision) << letter << "\n" << kept.transcript;
    }

    const std::uint64_t keptEnd = StartupEnd(kept.commands);
    const std::uint64_t askedEnd = StartupEnd(asked.commands);
    std::size_t keptCount = 0;
    std::size_t askedCount = 0;
    for (const auto& [letter, commands] : kept.commands) {
        SCOPED_TRACE(std::string("drive ") + letter);
        const std::vector<sim::ReceivedCommand> startup = StartupCommands(commands, keptEnd);
        keptCount += startup.size();
        askedCount += StartupCommands(asked.commands.at(letter), askedEnd).size();
        // A read the drive answered is never sent again unless the drive reported a reset since;
        // one it failed may be.
        std::set<CdbBytes> answered;
        for (const sim::ReceivedCommand& command : startup) {
            const CdbBytes& cdb = command.cdb;
            if (command.senseKey == kUnitAttention) answered.clear();  // the drive says it was reset
            if (!IsFirmwareRead(cdb)) continue;
            EXPECT_FALSE(answered.contains(cdb)) << "read again: " << std::hex << int(cdb[0]) << " " << int(cdb[1]);
            if (command.good) answered.insert(cdb);
        }
    }
    EXPECT_LT(keptCount, askedCount);
}

INSTANTIATE_TEST_SUITE_P(Startups, KeptAnswers, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
