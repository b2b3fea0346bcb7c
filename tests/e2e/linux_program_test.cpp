// zerfin for Linux, start-up to exit code, with the Linux system facts (sysfs trees of our own,
// the pass-through right, the login manager) and, where it cannot reach hardware, the simulated
// machine's drives, clock and files.
#include <unistd.h>

#include "e2e/run_fixture.h"
#include "main/linux_environment.h"
#include "os/posix/privilege_posix.h"

namespace e2e {
namespace {

// A login manager that hands out inhibitor locks and notes, at taking and at release, how many
// firmware commits the drive had seen: a lock held over the update sees none taken and one
// released.
class RecordingLoginManager final : public os::posix::LoginManager {
public:
    struct Lock {
        std::string what, who, why;
        std::uint32_t commitsTaken = 0;
        std::optional<std::uint32_t> commitsReleased;
    };

    explicit RecordingLoginManager(std::function<std::uint32_t()> commits) : commits_(std::move(commits)) {}

    std::unique_ptr<os::posix::Inhibition> Inhibit(const std::string& what, const std::string& who,
                                                   const std::string& why, std::string&) override {
        locks.push_back({what, who, why, commits_(), std::nullopt});
        return std::make_unique<Held>(*this, locks.size() - 1);
    }
    bool Reboot() override { return false; }
    bool PowerOff() override { return false; }

    std::vector<Lock> locks;

private:
    class Held final : public os::posix::Inhibition {
    public:
        Held(RecordingLoginManager& manager, std::size_t index) : manager_(manager), index_(index) {}
        ~Held() override { manager_.locks[index_].commitsReleased = manager_.commits_(); }

    private:
        RecordingLoginManager& manager_;
        std::size_t index_;
    };

    std::function<std::uint32_t()> commits_;
};

// One run of the Linux program: an empty sysfs tree and device folder of its own.
struct LinuxRun : RunHarness {
    LinuxRun() {
        std::filesystem::create_directories(directory_ / "sys" / "block");
        std::filesystem::create_directories(directory_ / "dev");
    }

    linuxhost::MachineRoots Roots() const { return {(directory_ / "sys").string(), (directory_ / "dev").string()}; }

    // The Linux program's run. `simulatedDrives`: the drives of the simulated machine instead
    // of the SG_IO stack over the (empty) sysfs tree.
    std::int32_t RunLinux(std::vector<std::string> arguments, os::posix::LoginManager* login, bool simulatedDrives) {
        linuxhost::LinuxEnvironment environment(Roots(), login,
                                          {.storage = simulatedDrives ? &machine_.Storage() : nullptr,
                                           .clock = &machine_.clock(),
                                           .files = &machine_.Files()});
        linuxhost::UpdateInhibitor inhibitor(login, login == nullptr ? "built without libsystemd" : "");
        common::Environment runEnvironment = environment.Environment();
        runEnvironment.updateGuard = &inhibitor;
        exitCode_ = app::RunApplication(backend_, runEnvironment, *regions_, std::move(arguments));
        return exitCode_;
    }
};

class LinuxProgram : public ::testing::Test, public LinuxRun {
protected:
    void SetUp() override {
        if (!os::posix::HoldsRawIoCapability()) GTEST_SKIP() << "the pass-through right needs CAP_SYS_RAWIO";
    }
};

TEST_F(LinuxProgram, AMachineWithoutOpticalDrivesEndsWithTheEditionsNoMatchReport) {
    struct Case {
        int edition;
        std::int32_t exitCode;
        bool box;
    };
    for (const Case c : {Case{0, 0, true}, Case{8, 258, true}, Case{14, 2, false}}) {
        SCOPED_TRACE("edition " + std::to_string(c.edition));
        LinuxRun fresh;
        fresh.Pack(fresh.StandardManifest(Options({}), c.edition));
        fresh.User().Press("OK");
        EXPECT_EQ(fresh.RunLinux({"/LOG"}, nullptr, false), c.exitCode) << fresh.Transcript();
        EXPECT_EQ(fresh.Codes(), (std::vector<std::string>{"NM=1"})) << fresh.Log();
        ASSERT_EQ(fresh.Boxes().size(), c.box ? 1u : 0u) << fresh.Transcript();
        if (c.box) {
            EXPECT_EQ(fresh.Boxes()[0].text,
                      "No matched drive detected !\nThis utility is only for KALDORA DVD-RW KD-816S drive.\n\n");
        }
    }
}

TEST_F(LinuxProgram, UpdatesASimulatedDriveUnderTheLoginManagersLock) {
    Pack(StandardManifest(Options({{3, '1'}, {4, '1'}, {13, '1'}, {16, '1'}, {23, '1'}}), 10));
    Machine(ModelDrive('E', "1.05"));
    RecordingLoginManager login([this] { return static_cast<std::uint32_t>(Drive('E').Record().commits); });
    WaitForCompletion();
    User().Press("OK");  // the success message
    RunLinux({"/S", "/LOG"}, &login, true);

    EXPECT_EQ(Drive('E').Identity().Revision(), "1.06") << Transcript() << Log();
    ASSERT_EQ(login.locks.size(), 1u);
    const auto& lock = login.locks[0];
    EXPECT_EQ(lock.what, "sleep:shutdown");
    EXPECT_EQ(lock.why, "Drive firmware update in progress.");
    EXPECT_EQ(lock.commitsTaken, 0u) << "the lock came after the firmware was written";
    ASSERT_TRUE(lock.commitsReleased.has_value()) << "the lock was never released";
    EXPECT_EQ(*lock.commitsReleased, 1u);
    const auto codes = LogCodes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "INHIBIT=1"), codes.end()) << Log();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "TD:DONE"), codes.end()) << Log();
}

TEST_F(LinuxProgram, WithoutALoginManagerTheUpdateGoesOnAndTheLogSaysSo) {
    Pack(StandardManifest(Options({{3, '1'}, {4, '1'}, {13, '1'}, {16, '1'}, {23, '1'}}), 10));
    Machine(ModelDrive('E', "1.05"));
    WaitForCompletion();
    User().Press("OK");
    RunLinux({"/S", "/LOG"}, nullptr, true);

    EXPECT_EQ(Drive('E').Identity().Revision(), "1.06") << Transcript() << Log();
    const auto codes = LogCodes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "INHIBIT=0 built without libsystemd"), codes.end()) << Log();
}

}  // namespace
}  // namespace e2e
