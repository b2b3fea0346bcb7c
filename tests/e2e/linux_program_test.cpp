// zerfin for Linux, start-up to exit code, with the Linux system facts (sysfs trees of our own,
// the pass-through right, the login manager) and, where it cannot reach hardware, the simulated
// machine's drives, clock and files.
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/run_fixture.h"
#include "e2e/saved_backups.h"
#include "main/linux_environment.h"
#include "os/posix/privilege_posix.h"
#include "tests/support/bus_port_access.h"
#include "tests/support/holding_process.h"
#include "tests/support/sysfs_tree.h"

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

// One run of the Linux program: an empty sysfs tree and device folder of its own, and its own
// lock folder in a folder that everybody may write, as /tmp (root's is made in /run, which only
// root may write: here another user can try to make it first).
struct LinuxRun : RunHarness {
    LinuxRun() {
        std::filesystem::create_directories(directory_ / "sys" / "block");
        std::filesystem::create_directories(directory_ / "dev");
        std::filesystem::create_directories(directory_ / "shared");
        std::filesystem::permissions(directory_ / "shared", std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    }

    linuxhost::MachineRoots Roots() const {
        // The run's own single-instance lock: tests of the Linux program run side by side.
        return {(directory_ / "sys").string(), (directory_ / "dev").string(), (directory_ / "proc").string(),
                directory_.filename().string() + ":", LockFolder()};
    }
    std::string LockFolder() const { return (directory_ / "shared" / "zerfin").string(); }
    // The name the program's lock had in the abstract socket namespace, and the one its copies
    // of user `uid` use when they have no lock folder.
    std::string SocketName() const { return "zerfin-instance:" + Roots().instanceScope + "Zerfin"; }
    std::string SocketName(uid_t uid) const {
        return "zerfin-instance:" + std::to_string(uid) + ":" + Roots().instanceScope + "Zerfin";
    }
    bool Logged(const std::string& code) {
        const auto codes = LogCodes();
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }

    // The Linux program's run. `simulatedDrives`: the drives of the simulated machine instead
    // of the SG_IO stack over the (empty) sysfs tree.
    std::int32_t RunLinux(std::vector<std::string> arguments, os::posix::LoginManager* login, bool simulatedDrives) {
        linuxhost::LinuxEnvironment environment(Roots(), login,
                                                {.storage = simulatedDrives ? &machine_.Storage() : nullptr,
                                           .clock = &machine_.clock(),
                                           .files = &machine_.Files(),
                                           .portAccess = portAccess});
        linuxhost::UpdateInhibitor inhibitor(login, login == nullptr ? "built without libsystemd" : "");
        common::Environment runEnvironment = environment.Environment();
        runEnvironment.updateGuard = &inhibitor;
        app::Application application(backend_, runEnvironment, *regions_, std::move(arguments));
        inhibitor.LogTo(application.Context().Log());
        exitCode_ = application.Run();
        return exitCode_;
    }

    // The port access of the run; null: the kernel's port permissions.
    common::PortAccessService* portAccess = nullptr;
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

// The single-instance lock of a run as root. Another user holds the socket names first (the one
// the lock had, and the one a copy without lock folder uses) and may make the lock folder before
// root does: an automatic run and a silent run still update the drive and check it afterwards.
TEST_F(LinuxProgram, AnotherUsersLockNeitherBlocksNorCutsAnUpdate) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool folderPlanted;
    };
    const Case cases[] = {
        {"automatic run", {"/LOG"}, false},
        {"silent run", {"/S", "/LOG"}, false},
        {"automatic run, lock folder made by the other user", {"/LOG"}, true},
        {"silent run, lock folder made by the other user", {"/S", "/LOG"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinuxRun run;
        run.Pack(run.StandardManifest(Options({{7, '1'}, {8, '1'}})));
        run.Machine(ModelDrive('E', "1.05"));
        testing_support::HoldingProcess stranger(true, [&] {
            return (!c.folderPlanted || ::mkdir(run.LockFolder().c_str(), 0700) == 0) &&
                   testing_support::HoldSocketName(run.SocketName()) && testing_support::HoldSocketName(run.SocketName(0));
        });
        ASSERT_TRUE(stranger.Ready());
        ::testing::internal::CaptureStderr();
        const std::int32_t exitCode = run.RunLinux(c.arguments, nullptr, true);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(exitCode, 0) << run.Transcript() << run.Log();
        EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.06") << run.Log();
        EXPECT_TRUE(run.Logged("TD:DONE")) << "the update was cut short before its revision check\n" << run.Log();
        EXPECT_EQ(said.find("the lock folder " + run.LockFolder() + " is not used: it belongs to user 65534") != std::string::npos,
                  c.folderPlanted)
            << said;
    }
}

// Two copies run by root still see each other through the lock folder: the second ends as the
// program's second copy does, before its automatic update; an update it started in its start-up
// (a silent run) it finishes and checks first.
TEST_F(LinuxProgram, ASecondCopyRunByRootSeesTheFirst) {
    if (::geteuid() != 0) GTEST_SKIP() << "root locks in a folder of its own";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* revision;
    };
    for (const Case& c : {Case{"automatic run", {"/LOG"}, "1.05"}, Case{"silent run", {"/S", "/LOG"}, "1.06"}}) {
        SCOPED_TRACE(c.name);
        LinuxRun run;
        run.Pack(run.StandardManifest(Options({{7, '1'}, {8, '1'}})));
        run.Machine(ModelDrive('E', "1.05"));
        testing_support::HoldingProcess firstCopy(false, [&] {
            static linuxhost::LinuxEnvironment environment(run.Roots(), nullptr);
            static std::unique_ptr<os::NamedMutex> lock = environment.Environment().system.CreateNamedMutex("Zerfin");
            return lock != nullptr;
        });
        ASSERT_TRUE(firstCopy.Ready());
        EXPECT_EQ(run.RunLinux(c.arguments, nullptr, true), 0) << run.Transcript() << run.Log();
        EXPECT_EQ(run.Drive('E').Identity().Revision(), c.revision) << run.Log();
        EXPECT_EQ(run.Logged("TD:DONE"), std::string(c.revision) == "1.06") << run.Log();
        EXPECT_TRUE(std::none_of(run.Shown().begin(), run.Shown().end(),
                                 [](const auto& shown) { return shown.formClass == "TZerfinMain"; }));
    }
}

// The port path of the Linux program on a sysfs and procfs tree of its own, the simulated
// machine's port bus standing in for the kernel's port permissions: the CD-ROM devices leave
// before the channels are probed, the channels the port list names are probed, and every SCSI
// host is scanned when the port back-end goes. Needs no privilege: the run skips the
// administrator check.
struct PortPathRun : LinuxRun {
    PortPathRun() {
        sysfs.AddScsiDevice("0:0:0:0", 0);
        sysfs.AddScsiDevice("1:0:0:0", 5);
        sysfs.AddHost(0);
        sysfs.AddHost(1);
        sysfs.SetPortList(std::string(testing_support::SysfsTree::kLegacyChannels) + "  c800-c807 : pata_jmicron\n");
        portAccess = &busAccess;
    }

    // The standard package on the port path, edition 8, with a smaller image (every byte goes over
    // the simulated ports several times) written as it stands.
    void PackPortPath() {
        pack::Manifest manifest = StandardManifest(Options({{7, '1'}, {8, '1'}, {20, '1'}, {22, '1'}}), 8);
        manifest.slots[0].imagePath = WriteImage("port-1.06.bin", Image());
        manifest.slots[0].scramble = false;
        Pack(manifest);
    }
    static std::vector<std::uint8_t> Image() { return FirmwareImage(64 * 1024, kVendor, kProduct, "1.06"); }
    // The lines of the run log that begin with one of `prefixes`, in order.
    std::vector<std::string> Lines(std::initializer_list<const char*> prefixes) {
        std::vector<std::string> lines;
        for (const std::string& code : LogCodes()) {
            for (const char* prefix : prefixes)
                if (code.rfind(prefix, 0) == 0) lines.push_back(code);
        }
        return lines;
    }

    testing_support::SysfsTree sysfs{directory_};
    testing_support::BusPortAccess busAccess{machine_.portBus()};
};

class LinuxPortPath : public ::testing::Test, public PortPathRun {};

TEST_F(LinuxPortPath, AUnitOnAChannelOfThePortListIsUpdatedBetweenTheRemovalAndTheRescan) {
    PackPortPath();
    Machine("[port C800 master]\nvendor = KALDORA\nproduct = \"DVD-RW KD-816S\"\nrevision = 1.05\n"
            "spi_chip = winbond\nspi_id = EF 14\nspi_size = 1M\n");
    EXPECT_EQ(RunLinux({"/S", "/LOG"}, nullptr, true), 0) << Transcript() << Log();

    const sim::IdeUnit* unit = machine_.portBus().Channel(0xC800)->Unit(0);
    ASSERT_NE(unit->OwnSpiFlash(), nullptr);
    const std::vector<std::uint8_t> image = Image();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), unit->OwnSpiFlash()->Contents().begin()))
        << "the chip does not hold the image\n" << Log();
    EXPECT_EQ(sysfs.Deleted("1:0:0:0"), "1");
    EXPECT_EQ(sysfs.Deleted("0:0:0:0"), "") << "the disk was taken out";
    EXPECT_EQ(sysfs.Scanned(0), "- - -");
    EXPECT_EQ(sysfs.Scanned(1), "- - -");
    const std::string ranges = "DM:RANGES=3 0170-0177 01F0-01F7 C800-C807";
    EXPECT_EQ(Lines({"PORTIO", "DM:", "SF:"}),
              (std::vector<std::string>{"PORTIO=1", "DM:CDROMS=1", "DM:REMOVE=1 1:0:0:0", ranges, "SF:UNITS=1", "SF:RC=0 the update succeeded", ranges,
                                        "DM:RESCAN=1 host0", "DM:RESCAN=1 host1"}))
        << Log();
}

// The port path's backup: the serial flash read twice in flash mode before it is programmed, and
// written back by a restore; a chip that reads differently the second time is not programmed.
constexpr const char* kSmallChipUnit =
    "[port C800 master]\nvendor = KALDORA\nproduct = \"DVD-RW KD-816S\"\nrevision = 1.05\n"
    "spi_chip = pmc\nspi_id = 9D 7C\nspi_size = 128K\n";

struct PortBackupRun : PortPathRun {
    sim::SpiFlash& Chip() { return *machine_.portBus().Channel(0xC800)->Unit(0)->OwnSpiFlash(); }
    // The chip holding firmware 1.05 in its first half, the rest erased.
    std::vector<std::uint8_t> OldContents() {
        std::vector<std::uint8_t> contents = FirmwareImage(64 * 1024, kVendor, kProduct, "1.05", 105);
        contents.resize(128 * 1024, 0xFF);
        return contents;
    }
};

TEST(LinuxPortBackup, TheChipIsBackedUpBeforeItIsProgrammedAndRestoredAfter) {
    PortBackupRun run;
    run.PackPortPath();
    run.Machine(kSmallChipUnit);
    const std::vector<std::uint8_t> before = run.OldContents();
    run.Chip().Contents() = before;
    EXPECT_EQ(run.RunLinux({"/S", "/LOG", "/BACKUP"}, nullptr, true), 0) << run.Transcript() << run.Log();
    const std::vector<std::uint8_t> image = PortPathRun::Image();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), run.Chip().Contents().begin())) << run.Log();
    const auto backups = SavedBackups(run.machine_.Files());
    ASSERT_EQ(backups.size(), 1u) << run.Log();
    EXPECT_TRUE(backups[0].bytes == before) << "the backup is not the chip before the update";
    ASSERT_TRUE(backups[0].description);
    EXPECT_EQ(backups[0].description->backend, "serial flash");
    EXPECT_EQ(backups[0].description->size, 128u * 1024);

    PortBackupRun restore;
    restore.PackPortPath();
    restore.Machine(kSmallChipUnit);
    restore.Chip().Contents() = run.Chip().Contents();
    restore.machine_.Files().Put("old.bin", backups[0].bytes);
    restore.machine_.Files().PutText("old.txt", run.machine_.Files().Text(drives::DescriptionPathOf(backups[0].path)));
    EXPECT_EQ(restore.RunLinux({"/S", "/LOG", "/RESTORE", "old.bin"}, nullptr, true), 0)
        << restore.Transcript() << restore.Log();
    EXPECT_TRUE(restore.Chip().Contents() == before) << restore.Log();
    EXPECT_TRUE(restore.Logged("SF:RC=0 the update succeeded")) << restore.Log();
}

TEST(LinuxPortBackup, AChipThatReadsDifferentlyIsNotProgrammed) {
    PortBackupRun run;
    run.PackPortPath();
    run.Machine(std::string(kSmallChipUnit) + "spi_corrupt_reads = 1\n");
    const std::vector<std::uint8_t> before = run.OldContents();
    run.Chip().Contents() = before;
    run.User().Press("OK");
    EXPECT_NE(run.RunLinux({"/S", "/LOG", "/BACKUP"}, nullptr, true), 0) << run.Transcript() << run.Log();
    EXPECT_TRUE(run.Chip().Contents() == before);
    EXPECT_TRUE(SavedBackups(run.machine_.Files()).empty());
    EXPECT_TRUE(run.Lines({"SF:"}).size() == 1u) << "only the units found, no update: " << run.Log();
    EXPECT_EQ(run.Lines({"BK:"}), (std::vector<std::string>{"BK:E=2 two reads of the flash differ (the reads differ at 0x000000)"}))
        << run.Log();
}

// The run fails as it must; the CD-ROM devices leave only when the ports can be reached.
TEST(LinuxPortPathFailures, WithoutUnitOrPortsTheRunFails) {
    struct Case {
        const char* what;
        bool portsUsable;
        std::int32_t exitCode;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no unit on any channel", true, 258,
         {"PORTIO=1", "DM:CDROMS=1", "DM:REMOVE=1 1:0:0:0", "DM:RANGES=3 0170-0177 01F0-01F7 C800-C807", "SF:UNITS=0",
          "DM:RESCAN=1 host0", "DM:RESCAN=1 host1"}},
        {"ports out of reach", false, 259,
         {"PORTIO=0 the simulated port bus is switched off", "DM:RESCAN=1 host0", "DM:RESCAN=1 host1", "DEV=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortPathRun run;
        run.machine_.portBus().SetUsable(c.portsUsable);
        run.PackPortPath();
        if (!c.portsUsable) run.User().Press("OK");  // "Device object initialize failed !"
        EXPECT_EQ(run.RunLinux({"/S", "/LOG"}, nullptr, true), c.exitCode) << run.Transcript() << run.Log();
        EXPECT_EQ(run.Lines({"PORTIO", "DEV=", "DM:", "SF:"}), c.lines) << run.Log();
        EXPECT_EQ(run.sysfs.Deleted("1:0:0:0"), c.portsUsable ? "1" : "");
    }
}

}  // namespace
}  // namespace e2e
