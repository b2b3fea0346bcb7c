// The Linux system facts over fake sysfs trees and device nodes: the power status the battery
// rule reads, and the pass-through right that stands for the administrator rule.
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/preflight.h"
#include "common/os_info.h"
#include "os/posix/instance_lock.h"
#include "os/posix/power_supply_posix.h"
#include "os/posix/privilege_posix.h"
#include "os/posix/system_info_posix.h"
#include "tests/support/holding_process.h"

namespace os::posix {
namespace {

namespace fs = std::filesystem;

// Each test gets its own tree under the temporary folder, which stands in for /sys and /dev;
// TearDown removes the tree again.
class FakeTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device entropy;
        // Two random numbers in the folder name keep parallel or repeated runs from sharing a
        // tree.
        root_ = fs::temp_directory_path() / ("zerfin-posix-" + std::to_string(entropy()) + std::to_string(entropy()));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A power supply with its attribute files.
    void Supply(const std::string& name, const std::map<std::string, std::string>& attributes) {
        // Lays the supply out as sysfs does: class/power_supply/<name>, with one file per
        // attribute, each value ending in a newline.
        const fs::path folder = root_ / "class" / "power_supply" / name;
        fs::create_directories(folder);
        for (const auto& [attribute, value] : attributes) std::ofstream(folder / attribute) << value << "\n";
    }

    // An optical drive sr<n> on SCSI host `host` with its device node of the given mode.
    std::string Drive(int number, int host, mode_t mode) {
        const std::string name = "sr" + std::to_string(number);
        // Builds the SCSI device folder <host>:0:0:0 with type 5, the SCSI peripheral type of an
        // optical drive. block/srN/device links to it, so the drive can be traced from its block
        // name to its host.
        const fs::path device = root_ / "devices" / (std::to_string(host) + ":0:0:0");
        fs::create_directories(device);
        std::ofstream(device / "type") << "5\n";
        fs::create_directories(root_ / "block" / name);
        fs::create_directory_symlink(device, root_ / "block" / name / "device");
        fs::create_directories(root_ / "dev");
        const fs::path node = root_ / "dev" / name;
        // The device node is an empty regular file; chmod then sets its permission bits to `mode`.
        std::ofstream(node) << "";
        ::chmod(node.c_str(), mode);
        return node.string();
    }

    fs::path root_;
};

using PowerSupplyTest = FakeTree;

TEST_F(PowerSupplyTest, ReadsTheMachinesSuppliesAsTheBatteryRuleSeesThem) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::map<std::string, std::string>>> supplies;
        std::uint8_t ac;
        std::uint8_t flag;
        bool refused;
    };
    const std::map<std::string, std::string> mainsOff{{"type", "Mains"}, {"online", "0"}};
    const std::map<std::string, std::string> mainsOn{{"type", "Mains"}, {"online", "1"}};
    auto battery = [](const char* capacity, const char* status) {
        return std::map<std::string, std::string>{{"type", "Battery"}, {"scope", "System"}, {"present", "1"},
                                                  {"capacity", capacity}, {"status", status}};
    };
    // Flags use the Windows battery-flag bits: 1 high, 2 low, 4 critical, 8 charging, 128 no
    // system battery. Traced charges: 20% is low and 3% is critical, both refused on battery; 50%
    // sets no flag and 90% is high. Low but on the adapter gives 2|8 and is not refused. Two
    // batteries average (10+40)/2 = 25%, which is low.
    const Case cases[] = {
        {"low battery, adapter out", {{"AC", mainsOff}, {"BAT0", battery("20", "Discharging")}}, 0, 2, true},
        {"critical battery, adapter out", {{"AC", mainsOff}, {"BAT0", battery("3", "Discharging")}}, 0, 4, true},
        {"half-charged battery", {{"AC", mainsOff}, {"BAT0", battery("50", "Discharging")}}, 0, 0, false},
        {"full battery", {{"AC", mainsOff}, {"BAT0", battery("90", "Discharging")}}, 0, 1, false},
        {"low battery on the adapter", {{"AC", mainsOn}, {"BAT0", battery("20", "Charging")}}, 1, 2 | 8, false},
        {"two batteries, mean charge low", {{"AC", mainsOff}, {"BAT0", battery("10", "Discharging")},
                                            {"BAT1", battery("40", "Unknown")}}, 0, 2, true},
        {"no adapter entry, discharging", {{"BAT0", battery("30", "Discharging")}}, 0, 2, true},
        {"level without percentage",
         {{"AC", mainsOff}, {"BAT0", {{"type", "Battery"}, {"capacity_level", "Low"}, {"status", "Discharging"}}}},
         0, 2, true},
        {"a mouse battery does not power the machine",
         {{"AC", mainsOff}, {"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "2"}}}},
         0, 128, false},
        {"a desktop: no supply at all", {}, 1, 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the class folder for each case, so no supply from an earlier case is left
        // behind.
        fs::remove_all(root_ / "class");
        fs::create_directories(root_ / "class" / "power_supply");
        for (const auto& [name, attributes] : c.supplies) Supply(name, attributes);
        PowerStatus status;
        // Reading succeeds whenever the class folder exists, even when it holds no supply, as in
        // the desktop case.
        ASSERT_TRUE(ReadPowerSupply(root_.string(), status));
        EXPECT_EQ(status.acLineStatus, c.ac);
        EXPECT_EQ(status.batteryFlag, c.flag);
        PosixSystem system(root_.string(), (root_ / "dev").string(), nullptr);
        // The battery rule is asked through a system object built over the same tree.
        EXPECT_EQ(app::PowerRefusesRun(system), c.refused);
    }
}

TEST_F(PowerSupplyTest, WithoutThePowerSupplyClassTheRunIsNotRefused) {
    PowerStatus status;
    status.acLineStatus = 7;
    // Without class/power_supply the read fails and leaves the status as it was, so the 7 set
    // above survives.
    EXPECT_FALSE(ReadPowerSupply(root_.string(), status));
    EXPECT_EQ(status.acLineStatus, 7);
    PosixSystem system(root_.string(), (root_ / "dev").string(), nullptr);
    EXPECT_FALSE(app::PowerRefusesRun(system));
}

// Runs `check` in a child process that has become the user nobody, keeping CAP_SYS_RAWIO when
// `keepRawIo`; its answer comes back as the exit code.
int AsNobody(bool keepRawIo, const std::function<bool()>& check) {
    // Returns 1 or 0 for the check's answer, 90 or 91 when the child cannot drop to nobody or set
    // its capabilities, and -1 when the child ends by signal.
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_KEEPCAPS, 1);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(90);
        // The version-3 header with pid 0 addresses the calling process.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        // CAP_SYS_RAWIO is below 32, so its bit lies in the first data word. Every other
        // capability is dropped, including the whole second word.
        const std::uint32_t rawIo = keepRawIo ? (1u << CAP_SYS_RAWIO) : 0u;
        data[0].permitted = rawIo;
        data[0].effective = rawIo;
        if (::syscall(SYS_capset, &header, data) != 0) ::_exit(91);
        ::_exit(check() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The administrator rule as the start-up asks it, on this machine's facts.
bool Admin(PosixSystem& system) {
    PosixLibraries libraries;
    NoRegistry registry;
    common::OSInfo info({.system = system, .registry = registry, .libraries = libraries});
    // The start-up's administrator test needs both IsNT and IsAdmin to hold.
    return info.IsNT && info.IsAdmin();
}

using PrivilegeTest = FakeTree;

TEST_F(PrivilegeTest, VendorCommandsNeedTheRawIoCapabilityAndWriteAccessToEveryDrive) {
    // Switching to nobody needs root, and the first expectation needs the capability to be held
    // already.
    if (::geteuid() != 0 || !HoldsRawIoCapability()) GTEST_SKIP() << "needs root to change users";
    Drive(0, 1, 0666);
    PosixSystem system(root_.string(), (root_ / "dev").string(), nullptr);
    EXPECT_TRUE(Admin(system)) << "root with the capability";

    struct Case {
        const char* name;
        bool keepRawIo;
        mode_t secondDrive;  // 0: no second drive
        bool admin;
    };
    for (const Case c : {Case{"a user without the capability", false, 0, false},
                         Case{"the capability and writable nodes", true, 0666, true},
                         Case{"the capability, one node read-only for the user", true, 0644, false},
                         Case{"the capability, no drive at all", true, 0, true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "block");
        fs::remove_all(root_ / "dev");
        // Only the "no drive" case, picked by its name, leaves sr0 out.
        if (std::string(c.name).find("no drive") == std::string::npos) Drive(0, 1, 0666);
        if (c.secondDrive != 0) Drive(1, 17, c.secondDrive);
        // The lambda runs in the forked child, so Admin sees the child's reduced identity over the
        // same tree.
        EXPECT_EQ(AsNobody(c.keepRawIo, [&] { return Admin(system); }), c.admin ? 1 : 0);
    }
}

// The single-instance lock in a lock folder of the test's own: made 0700 for the user when
// missing; a second copy sees the first, within its scope only, also from another process; the
// lock goes with the object that holds it.
using InstanceLockTest = FakeTree;

TEST_F(InstanceLockTest, IsSeenWithinItsFolderAndScopeAndGoesWithItsHolder) {
    const std::string folder = (root_ / "zerfin").string();
    const std::string name = "Zerfin";
    ::testing::internal::CaptureStderr();
    PosixSystem machine("/sys", "/dev", nullptr, "", folder);
    PosixSystem sameScope("/sys", "/dev", nullptr, "", folder);
    // The "run-b:" scope is a separate namespace, so its copies neither see nor block the copies
    // in the empty scope.
    PosixSystem otherScope("/sys", "/dev", nullptr, "run-b:", folder);
    EXPECT_FALSE(machine.MutexExists(name));
    struct stat status{};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // By now the missing folder has been made, as a real folder owned by the effective user with
    // mode 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, ::geteuid());
    {
        const std::unique_ptr<NamedMutex> held = machine.CreateNamedMutex(name);
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(sameScope.MutexExists(name));
        EXPECT_EQ(sameScope.CreateNamedMutex(name), nullptr);
        EXPECT_FALSE(otherScope.MutexExists(name));
        // Succeeds in the other scope; that lock is a temporary and is released at the end of this
        // statement.
        EXPECT_NE(otherScope.CreateNamedMutex(name), nullptr);
        // The lock file is named <scope><name>.lock, which gives "Zerfin.lock" for the empty
        // scope, with mode 0600.
        ASSERT_EQ(::lstat((folder + "/Zerfin.lock").c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
    // Destroying `held` released the lock, so the same scope no longer sees a copy.
    EXPECT_FALSE(sameScope.MutexExists(name));
    {
        // Another copy of the program, a process of its own.
        testing_support::HoldingProcess other(false, [&] {
            // These are static, so the lock outlives the lambda and is held for as long as the
            // other process runs.
            static PosixSystem copy("/sys", "/dev", nullptr, "", folder);
            static std::unique_ptr<NamedMutex> lock = copy.CreateNamedMutex(name);
            return lock != nullptr;
        });
        ASSERT_TRUE(other.Ready());
        EXPECT_TRUE(machine.MutexExists(name));
        EXPECT_EQ(machine.CreateNamedMutex(name), nullptr);
    }
    // Once the other process has gone with its block, its lock is free again.
    EXPECT_NE(machine.CreateNamedMutex(name), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A lock folder that is not a folder of the user's own with no access for others is not used,
// and says why: nothing is made in it or through it, and the lock is a socket name instead, which
// copies of the same user still see.
TEST_F(InstanceLockTest, AFolderThatOthersCouldReachIsRefusedAndTheLockStillHolds) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string refusal;
        bool needsRoot;
    };
    const fs::path elsewhere = root_ / "elsewhere";
    const Case cases[] = {
        {"group and others may enter", [](const fs::path& folder) { fs::create_directory(folder); ::chmod(folder.c_str(), 0755); },
         "group or others have access to it (mode 0755)", false},
        {"a symbolic link to a folder of the user's own",
         [&](const fs::path& folder) {
             fs::create_directory(elsewhere);
             ::chmod(elsewhere.c_str(), 0700);
             fs::create_directory_symlink(elsewhere, folder);
         },
         "it is a symbolic link", false},
        {"a file", [](const fs::path& folder) { std::ofstream(folder) << ""; }, "it is not a folder", false},
        {"another user's folder, mode 0700",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
             ASSERT_EQ(::chown(folder.c_str(), testing_support::kNobody, testing_support::kNobody), 0);
         },
         "it belongs to user 65534", true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a folder to another user needs root, so that case is skipped for ordinary users.
        if (c.needsRoot && ::geteuid() != 0) continue;  // only root gives a folder away
        const fs::path folder = root_ / ("zerfin-" + std::to_string(++index));
        c.make(folder);
        // A scope unique to this process and case keeps the socket names of the cases and of
        // concurrent runs apart.
        const std::string scope = "refused-" + std::to_string(::getpid()) + "-" + std::to_string(index) + ":";
        ::testing::internal::CaptureStderr();
        {
            PosixSystem first("/sys", "/dev", nullptr, scope, folder.string());
            PosixSystem second("/sys", "/dev", nullptr, scope, folder.string());
            EXPECT_FALSE(first.MutexExists("Zerfin"));
            const std::unique_ptr<NamedMutex> held = first.CreateNamedMutex("Zerfin");
            ASSERT_NE(held, nullptr);
            // Even without a lock folder, a second copy in the same scope sees the first copy
            // through the socket name.
            EXPECT_TRUE(second.MutexExists("Zerfin"));
            EXPECT_EQ(second.CreateNamedMutex("Zerfin"), nullptr);
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        // The refusal is printed as "the lock folder <path> is not used: <reason>".
        EXPECT_NE(said.find("the lock folder " + folder.string() + " is not used: " + c.refusal), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(folder / (scope + "Zerfin.lock")));
        // The link target stays empty, which shows that nothing was made through the symbolic
        // link.
        EXPECT_TRUE(!fs::exists(elsewhere) || fs::is_empty(elsewhere));
    }
}

// Another user may bind any socket name first, the program's old one and the one of its own
// user's copies alike: neither counts as another copy. With a lock folder the run takes its lock
// there; without one it goes on without a lock and says so.
TEST_F(InstanceLockTest, SocketNamesHeldByAnotherUserDoNotCountAsACopy) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    // Names are unique to this process, so only the stranger below holds them.
    const std::string scope = "stranger-" + std::to_string(::getpid()) + ":";
    const std::string uid = std::to_string(::geteuid());
    // The stranger holds both forms of the socket name, the one without a uid and the one with
    // this user's uid.
    testing_support::HoldingProcess stranger(true, [&] {
        return testing_support::HoldSocketName("zerfin-instance:" + scope + "Zerfin") &&
               testing_support::HoldSocketName("zerfin-instance:" + uid + ":" + scope + "Zerfin");
    });
    ASSERT_TRUE(stranger.Ready());

    PosixSystem withFolder("/sys", "/dev", nullptr, scope, (root_ / "zerfin").string());
    EXPECT_FALSE(withFolder.MutexExists("Zerfin"));
    // With a usable folder, the lock is a file there, and the sockets held by the stranger do not
    // matter.
    EXPECT_NE(withFolder.CreateNamedMutex("Zerfin"), nullptr);

    // A regular file where the folder should be forces the socket fallback, and the stranger
    // already holds that name.
    std::ofstream(root_ / "not-a-folder") << "";
    ::testing::internal::CaptureStderr();
    PosixSystem withoutFolder("/sys", "/dev", nullptr, scope, (root_ / "not-a-folder").string());
    EXPECT_FALSE(withoutFolder.MutexExists("Zerfin"));
    // A null result here means the run goes on without a lock, not that another copy exists; the
    // message below says so.
    EXPECT_EQ(withoutFolder.CreateNamedMutex("Zerfin"), nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the socket name of the single-instance lock is held by user 65534; it does not count as another copy"),
              std::string::npos)
        << said;
}

// Root locks in "/run/zerfin"; another user in the runtime folder of its login, when there is one.
TEST(InstanceLockFolder, IsRootsOwnOrTheUsersRuntimeFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    EXPECT_EQ(DefaultLockFolder(), "/run/zerfin");
    struct Case {
        const char* runtime;  // null: unset
        const char* folder;
    };
    // An absolute XDG_RUNTIME_DIR is used as it stands. A relative value, like an unset one, gives
    // no folder.
    for (const Case c : {Case{"/run/user/65534", "/run/user/65534"}, Case{"relative/place", ""}, Case{nullptr, ""}}) {
        SCOPED_TRACE(c.runtime != nullptr ? c.runtime : "unset");
        // Runs as nobody without the capability, because root always gets /run/zerfin. The
        // expected exit code 1 means the check held.
        EXPECT_EQ(AsNobody(false, [&] {
                      if (c.runtime != nullptr) ::setenv("XDG_RUNTIME_DIR", c.runtime, 1);
                      else ::unsetenv("XDG_RUNTIME_DIR");
                      return DefaultLockFolder() == c.folder;
                  }),
                  1);
    }
}

}  // namespace
}  // namespace os::posix
