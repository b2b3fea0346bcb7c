// The same scenario gives the same run: three drives updated at once by three workers, with the
// drives' own command times, commits and reboots, run twice; both run logs (the command trace with
// its elapsed times, the workers' lines in their order, the start and end times) are identical, and
// the times they log are the modelled ones.
#include <regex>

#include "e2e/run_fixture.h"

namespace e2e {
namespace {

// Update-all with AutoStart and ExitAfterUpdate; the drives answer after 0.5 ms, commit in 2 s and
// reboot in 1 s.
std::string RunOnce() {
    RunHarness run;
    run.Pack(run.StandardManifest(Options({{7, '1'}, {8, '1'}})));
    const std::string timing = "commit_seconds = 2\nreboot_seconds = 1\n";
    std::string scenario = RunHarness::ModelDrive('E', "1.05", timing) +
                           RunHarness::ModelDrive('F', "1.04", "address = 1:0:1:0\n" + timing) +
                           RunHarness::ModelDrive('G', "1.00", "address = 1:0:2:0\n" + timing);
    scenario = std::regex_replace(scenario, std::regex("latency_ms = 0"), "latency_ms = 0.5");
    run.Machine(scenario);
    EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 0) << run.Transcript();
    for (const char letter : {'E', 'F', 'G'}) EXPECT_EQ(run.Drive(letter).Record().commits, 1u) << letter;
    return run.Log();
}

TEST(RepeatableRun, TheSameScenarioGivesTheSameRunLog) {
    const std::string first = RunOnce();
    const std::string second = RunOnce();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);

    // Every traced command took the drive's modelled half millisecond, or that and a commit, never
    // the time the other threads spent meanwhile (lines traced before a drive object's first
    // command show 0).
    const std::regex elapsed("Elapsed time: ([0-9.]+),");
    std::map<std::string, int> times;
    for (auto it = std::sregex_iterator(first.begin(), first.end(), elapsed); it != std::sregex_iterator(); ++it)
        ++times[(*it)[1].str()];
    EXPECT_EQ(times.size(), 3u) << first;
    EXPECT_EQ(times["2.000500"], 3) << "one commit per drive";
    EXPECT_GT(times["0.000500"], 1000);
    // The run starts at the machine's fixed date and ends a modelled few seconds later.
    EXPECT_NE(first.find(">>> INFO START [12/12/26 09:00:00] <<< "), std::string::npos) << first;
}

}  // namespace
}  // namespace e2e
