// The boot-time hand-off: a run that finds no drive at all, in a package that asks for it, leaves
// the update to the native flasher at the next boot. Each simulated Windows family and bitness
// gets image 1 as "FW.bin", its own flasher and, on 64-bit Windows 7 and Server 2008, the copy
// program; the "BootExecute" list keeps what it had. A hand-off that cannot be finished leaves the
// machine as it was and says so.
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "bootflash/boot_execute.h"
#include "bootflash/boot_hand_off.h"
#include "e2e/run_fixture.h"

namespace e2e {
namespace {

constexpr const char* kSystem32 = "C:\\WINDOWS\\system32";
constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kNotice =
    "1.Unable to detect any drive, flash will be continued at next boot\n"
    "2.System must be completed off, please turn power on manually\n";
constexpr const char* kFailure =
    "1.Unable to detect any drive, flash can NOT be continued at next boot\n"
    "2.Nothing has been changed on this system\n";

// Program bytes of each executable slot, told apart by length and contents.
std::vector<std::uint8_t> ProgramBytes(std::size_t slot) {
    std::vector<std::uint8_t> bytes(700 + slot * 37);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(slot * 16 + i * 7);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes;
}

// What a hand-off may change: files (the run log left out), the boot list, restarts and programs.
struct MachineState {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::optional<os::RegistryValue> bootExecute;
    std::vector<std::uint32_t> exitRequests;
    bool operator==(const MachineState&) const = default;
};

// The run's hand-off, remembering its outcome.
class RecordedHandOff {
public:
    bootflash::HandOff Function() {
        return [this](const bootflash::HandOffRequest& request) { return last_ = bootflash::HandOffToBootTime(request); };
    }
    bootflash::HandOffFailure LastFailure() const { return last_; }

private:
    bootflash::HandOffFailure last_ = bootflash::HandOffFailure::None;
};

class HandOff : public RunTest {
protected:
    // A package with the boot-time fallback whose executable area holds every slot except those
    // listed as empty.
    void PackWithPrograms(const std::set<std::size_t>& emptySlots = {}, int edition = 0) {
        pack::Manifest manifest = StandardManifest(Options({}), edition);
        manifest.flags = 0x08;  // BootTimeFallback
        for (std::size_t slot = 0; slot < common::kExeSlotNames.size(); ++slot) {
            if (emptySlots.count(slot)) continue;
            manifest.executables.push_back({.index = slot, .path = WriteImage("exe" + std::to_string(slot), ProgramBytes(slot))});
        }
        Pack(manifest);
    }

    // A machine without any drive the storage stack lists, running `windows`, whose boot list
    // already runs another tool.
    void DrivelessMachine(const std::string& windows, const std::string& more = "",
                          const std::string& bootList = "BootExecute = multi:autocheck autochk *|sweeper /boot\n") {
        Machine("[machine]\nstorage_bus = no\nwindows = " + windows + "\n" + more + "\n[registry HKLM\\" + kSessionManager +
                "]\n" + bootList + "\n" + ModelDrive('E', "1.05"));
    }

    MachineState State() {
        MachineState state;
        for (const std::string& path : machine_.Files().Paths()) {
            if (path == common::kRunLogFileName) continue;
            state.files[path] = *machine_.Files().Get(path);
        }
        if (const auto* value = machine_.registryState().Find(os::RegistryRoot::LocalMachine, kSessionManager, "BootExecute"))
            state.bootExecute = *value;
        state.exitRequests = machine_.systemState().exitRequests;
        return state;
    }

    // Image 1 as the package stores it before enciphering (the packer's scrambling stays: the
    // flasher expects the image as the drive does), from the same package packed in the clear.
    std::vector<std::uint8_t> StoredImage1() {
        RunHarness plain;
        pack::Manifest manifest = plain.StandardManifest(Options({}));
        manifest.encipher = false;
        plain.Pack(manifest);
        const common::ImageSlot slot = common::ImageSlotAt(plain.regions_->Config, 1);
        return std::vector<std::uint8_t>(slot.start, slot.start + slot.size);
    }

    std::vector<std::uint8_t> File(const std::string& path) { return machine_.Files().Get(path).value_or(std::vector<std::uint8_t>{}); }
    std::vector<std::string> BootList() {
        const auto* value = machine_.registryState().Find(os::RegistryRoot::LocalMachine, kSessionManager, "BootExecute");
        return value != nullptr ? value->strings : std::vector<std::string>{};
    }

    RecordedHandOff handOff_;
};

struct FamilyCase {
    const char* name;
    const char* windows;
    const char* more;               // scenario lines after the version
    int flasherSlot;                // index of kExeSlotNames
    int copySlot;                   // -1: no copy program
};

void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.name; }

class HandOffFamily : public HandOff, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(HandOffFamily, WritesTheFlasherOfItsWindowsAndShutsDown) {
    const FamilyCase& c = GetParam();
    PackWithPrograms();
    DrivelessMachine(c.windows, c.more);
    bootTimeHandOff = handOff_.Function();
    User().Press("OK");

    EXPECT_EQ(RunProgram(), 0) << Transcript();
    EXPECT_EQ(handOff_.LastFailure(), bootflash::HandOffFailure::None);

    // Image 1 deciphered, exactly its bytes.
    const auto image = File(std::string(kSystem32) + "\\FW.bin");
    EXPECT_EQ(image.size(), kImageSize);
    EXPECT_TRUE(image == StoredImage1());
    EXPECT_EQ(File(std::string(kSystem32) + "\\NtKorvet.exe"), ProgramBytes(static_cast<std::size_t>(c.flasherSlot)))
        << "expected " << common::kExeSlotNames[static_cast<std::size_t>(c.flasherSlot)];
    EXPECT_EQ(BootList(), (std::vector<std::string>{"autocheck autochk *", "sweeper /boot", "NtKorvet FW.bin"}));

    const auto& shell = machine_.systemState().shellRequests;
    if (c.copySlot < 0) {
        EXPECT_FALSE(machine_.Files().Exists("C:\\WINDOWS\\SysWOW64\\CopyFile.exe"));
        EXPECT_TRUE(shell.empty());
    } else {
        EXPECT_EQ(File("C:\\WINDOWS\\SysWOW64\\CopyFile.exe"), ProgramBytes(static_cast<std::size_t>(c.copySlot)));
        ASSERT_EQ(shell.size(), 1u);
        EXPECT_EQ(shell[0].verb, "open");
        EXPECT_EQ(shell[0].file, std::string(kSystem32) + "\\cmd.exe");
        // Quoted, and the whole command quoted once more for "/c", which takes the outer pair off.
        EXPECT_EQ(shell[0].parameters, "/c \"\"C:\\WINDOWS\\SysWOW64\\CopyFile.exe\"\"");
        EXPECT_FALSE(shell[0].show);
    }

    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << Transcript();
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, kNotice);
    EXPECT_TRUE(boxes[0].topmost);
    // Forced shutdown: EWX_SHUTDOWN | EWX_FORCE.
    EXPECT_EQ(machine_.systemState().exitRequests, std::vector<std::uint32_t>{5});
}

INSTANTIATE_TEST_SUITE_P(
    Families, HandOffFamily,
    ::testing::Values(FamilyCase{"Xp32", "xp-sp3", "", 0, -1},
                      FamilyCase{"XpX64", "xp-x64", "", 1, -1},
                      FamilyCase{"Server2003", "server2003-sp2", "", 2, -1},
                      FamilyCase{"Server2003X64", "server2003-sp2", "wow64 = yes\n", 3, -1},
                      FamilyCase{"Vista32", "vista-sp2", "", 4, -1},
                      FamilyCase{"VistaX64", "vista-sp2", "wow64 = yes\n", 5, -1},
                      FamilyCase{"Server2008", "server2008-sp2", "", 6, -1},
                      FamilyCase{"Server2008X64", "server2008-sp2", "wow64 = yes\n", 7, 11},
                      FamilyCase{"Server2008R2", "server2008r2-sp1", "", 7, 11},
                      FamilyCase{"Windows7", "win7-sp1", "", 8, -1},
                      FamilyCase{"Windows7X64", "win7-x64", "", 9, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// A run on the default machine (32-bit Windows 7) with the hand-off and only the flasher it needs.
void PackWindows7Flasher(RunHarness& run, RecordedHandOff& handOff) {
    run.bootTimeHandOff = handOff.Function();
    pack::Manifest manifest = run.StandardManifest(Options({}));
    manifest.flags = 0x08;
    manifest.executables.push_back({.index = 8, .path = run.WriteImage("flasher", ProgramBytes(8))});
    run.Pack(manifest);
}

// The boot list: created with the system's disk check when missing, and never given our entry twice.
TEST_F(HandOff, BootListIsCreatedWhenMissingAndGetsOurEntryOnce) {
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "entry already there" : "no list yet");
        RunHarness run;
        RecordedHandOff handOff;
        PackWindows7Flasher(run, handOff);
        run.Machine(std::string("[machine]\nstorage_bus = no\n[registry HKLM\\") + kSessionManager + "]\n" +
                    (present ? "BootExecute = multi:ntkorvet fw.BIN|autocheck autochk *\n" : "Other = dword:1\n"));
        run.User().Press("OK");
        EXPECT_EQ(run.RunProgram(), 0) << run.Transcript();
        const auto* value =
            run.machine_.registryState().Find(os::RegistryRoot::LocalMachine, kSessionManager, "BootExecute");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->type, os::RegistryType::MultiString);
        const std::vector<std::string> expected =
            present ? std::vector<std::string>{"ntkorvet fw.BIN", "autocheck autochk *"}
                    : std::vector<std::string>{"autocheck autochk *", "NtKorvet FW.bin"};
        EXPECT_EQ(value->strings, expected);
    }
}

// "testprog.exe" is started hidden from the program's own folder by its full path, and only when
// it is there (never looked up through the search path) and nobody but the administrators can
// write that folder or the file: it runs with the administrator's rights.
TEST_F(HandOff, TestProgramOnlyFromTheProgramFolderThatOnlyAdministratorsWrite) {
    struct Case {
        const char* name;
        bool there;
        const char* folderKeys;  // of the folder's [directory] section
        bool fileWritable;
        bool started;
    };
    for (const Case& c : {Case{"missing", false, "", false, false},
                          Case{"in an administrators' folder", true, "", false, true},
                          Case{"in a folder others can write", true, "writable_by_others = yes\n", false, false},
                          Case{"a file others can write", true, "writable_by_others = no\n", true, false}}) {
        SCOPED_TRACE(c.name);
        RunHarness run;
        RecordedHandOff handOff;
        PackWindows7Flasher(run, handOff);
        run.Machine(std::string("[machine]\nstorage_bus = no\nprogram_directory = D:\\Tools\\Zerfin\n") +
                    "[directory D:\\Tools\\Zerfin]\n" + c.folderKeys +
                    (c.there ? "[file D:\\Tools\\Zerfin\\testprog.exe]\ntext = MZ\n" : "") + "[registry HKLM\\" +
                    kSessionManager + "]\n");
        run.machine_.Files().SetWritableByOthers("D:\\Tools\\Zerfin\\testprog.exe", c.fileWritable);
        run.User().Press("OK");
        run.RunProgram({"/LOG"});
        const auto& shell = run.machine_.systemState().shellRequests;
        const bool refusalLogged =
            run.Log().find("TESTPROG=0 not started: non-administrators can write it or its folder") != std::string::npos;
        EXPECT_EQ(refusalLogged, c.there && !c.started) << run.Log();
        if (!c.started) {
            EXPECT_TRUE(shell.empty());
            continue;
        }
        ASSERT_EQ(shell.size(), 1u);
        EXPECT_EQ(shell[0].verb, "open");
        EXPECT_EQ(shell[0].file, "D:\\Tools\\Zerfin\\testprog.exe");
        EXPECT_EQ(shell[0].parameters, "");
        EXPECT_FALSE(shell[0].show);
    }
}

// Every way the hand-off can fail leaves the machine as it found it (an older "FW.bin" included),
// does not shut it down, tells the user and ends with the failure exit code.
struct FailureCase {
    const char* name;
    const char* windows;
    std::set<std::size_t> emptySlots;
    std::string more;  // scenario lines of [machine]
    std::function<void(sim::Machine&)> breakIt;
    bootflash::HandOffFailure failure;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class HandOffFailing : public HandOff, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HandOffFailing, LeavesTheMachineAsItWas) {
    const FailureCase& c = GetParam();
    PackWithPrograms(c.emptySlots);
    DrivelessMachine(c.windows, c.more + "[file C:\\WINDOWS\\system32\\FW.bin]\ntext = an older image\n");
    if (c.breakIt) c.breakIt(machine_);
    bootTimeHandOff = handOff_.Function();
    const MachineState before = State();
    User().Press("OK");

    EXPECT_EQ(RunProgram({"/LOG"}), 259) << Transcript();
    EXPECT_EQ(handOff_.LastFailure(), c.failure);
    EXPECT_TRUE(State() == before) << "the machine was changed";
    EXPECT_EQ(File(std::string(kSystem32) + "\\FW.bin"), std::vector<std::uint8_t>(
                                                             {'a', 'n', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 'i', 'm', 'a', 'g', 'e'}));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << Transcript();
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, kFailure);
    EXPECT_NE(Log().find("[ERRLEVEL=259]"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HandOffFailing,
    ::testing::Values(
        FailureCase{"NoFlasherForServer2003R2", "server2003-r2", {}, "", {}, bootflash::HandOffFailure::FlasherNotInstalled},
        FailureCase{"EmptyFlasherSlot", "win7-sp1", {8}, "", {}, bootflash::HandOffFailure::FlasherNotInstalled},
        FailureCase{"SystemDirectoryNotWritable", "win7-sp1", {}, "",
                    [](sim::Machine& m) { m.Files().SetReadOnly("C:\\WINDOWS\\system32\\NtKorvet.exe", true); },
                    bootflash::HandOffFailure::FlasherNotInstalled},
        FailureCase{"RegistryRefused", "win7-sp1", {}, "",
                    [](sim::Machine& m) { m.registryState().localMachineWritable = false; },
                    bootflash::HandOffFailure::BootExecuteNotSet},
        FailureCase{"BootListOfAnotherKind", "win7-sp1", {}, "",
                    [](sim::Machine& m) {
                        m.registryState().Set(os::RegistryRoot::LocalMachine, kSessionManager, "BootExecute",
                                              os::RegistryValue::Dword(7));
                    },
                    bootflash::HandOffFailure::BootExecuteNotSet},
        FailureCase{"EmptyCopyProgram", "win7-x64", {10}, "", {}, bootflash::HandOffFailure::CopyProgramNotWritten},
        FailureCase{"CopyProgramNotWritable", "server2008r2-sp1", {}, "",
                    [](sim::Machine& m) { m.Files().SetReadOnly("C:\\WINDOWS\\SysWOW64\\CopyFile.exe", true); },
                    bootflash::HandOffFailure::CopyProgramNotWritten},
        FailureCase{"CommandInterpreterNotStarted", "win7-x64", {}, "shell_succeeds = no\n", {},
                    bootflash::HandOffFailure::CopyProgramNotStarted}),
    [](const auto& info) { return std::string(info.param.name); });

// Editions with exit codes of their own report the failure with theirs.
TEST_F(HandOff, FailureInTheWebSilentEditionsEndsWithOne) {
    PackWithPrograms({8}, 14);
    DrivelessMachine("win7-sp1");
    bootTimeHandOff = handOff_.Function();
    User().Press("OK");
    EXPECT_EQ(RunProgram(), 1) << Transcript();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, kFailure);
}

// The program name loses its suffix in any case; the slot follows family and bitness.
TEST(BootExecute, NamesAndSlots) {
    EXPECT_EQ(bootflash::ProgramBaseName("NtKorvet.exe"), "NtKorvet");
    EXPECT_EQ(bootflash::ProgramBaseName("flash.EXE.old"), "flash");
    EXPECT_EQ(bootflash::ProgramBaseName("flasher"), "flasher");
    EXPECT_EQ(bootflash::BootProgramSlot(0x0D000000, true), 7);
    EXPECT_EQ(bootflash::BootProgramSlot(0x0E000000, false), 8);
    EXPECT_EQ(bootflash::BootProgramSlot(0x0B000000, false), -1);  // no family 0x0B
    EXPECT_EQ(bootflash::BootProgramSlot(0x06000000, false), -1);  // Windows 2000
}

}  // namespace
}  // namespace e2e
