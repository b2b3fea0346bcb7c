// Firmware backup and restore on the storage stack, whole runs against the simulated drive: the
// backup holds what the chip held before the update and its description names it; a drive whose
// two reads differ is not written; a backup written back returns the drive to its old firmware;
// a restore refuses a changed file and another drive.
#include "cipher/sha256.h"
#include "e2e/run_fixture.h"
#include "e2e/saved_backups.h"

namespace e2e {
namespace {

// AutoStart and ExitAfterUpdate, the flash read back after the write and the revision checked.
const std::map<int, char> kAutomaticRun = {{7, '1'}, {8, '1'}, {18, '1'}, {23, '1'}};

bool Logged(const std::vector<std::string>& codes, const std::string& prefix) {
    return std::any_of(codes.begin(), codes.end(), [&](const std::string& code) { return code.rfind(prefix, 0) == 0; });
}

class BackupHarness : public RunHarness {
public:
    // Drive E of the package's model, its flash holding firmware 1.05 (the rest erased).
    void OldDrive(const std::string& more = "") {
        const std::string old = WriteImage("old-1.05.bin", FirmwareImage(kImageSize, kVendor, kProduct, "1.05", 105));
        Machine(ModelDrive('E', "1.05", "flash_file = " + old + "\n" + more));
    }
};

class StorageBackup : public ::testing::Test, public BackupHarness {};

TEST_F(StorageBackup, TheBackupHoldsTheFlashAsItWasBeforeTheUpdate) {
    Pack(StandardManifest(Options(kAutomaticRun)));
    OldDrive();
    const std::vector<std::uint8_t> before = Drive('E').Flash();

    EXPECT_EQ(RunProgram({"/S", "/LOG", "/BACKUP"}), 0) << Transcript() << Log();
    EXPECT_EQ(Drive('E').Identity().Revision(), "1.06") << Log();

    const auto backups = SavedBackups(machine_.Files());
    ASSERT_EQ(backups.size(), 1u) << Log();
    EXPECT_EQ(backups[0].path, "KALDORA_DVD-RW_KD-816S_1.05_20261212-090000.bin");
    EXPECT_TRUE(backups[0].bytes == before) << "the backup is not the flash before the update";
    ASSERT_TRUE(backups[0].description) << machine_.Files().Text("KALDORA_DVD-RW_KD-816S_1.05_20261212-090000.txt");
    const drives::BackupResult& description = *backups[0].description;
    EXPECT_EQ(description.vendor, kVendor);
    EXPECT_EQ(description.product, kProduct);
    EXPECT_EQ(description.revision, "1.05");
    EXPECT_EQ(description.size, before.size());
    EXPECT_EQ(description.sha256, cipher::Sha256::HexDigest(before));
    EXPECT_EQ(description.backend, "storage stack");

    // The log names the backup before the first write.
    const auto codes = LogCodes();
    const auto backup = std::find(codes.begin(), codes.end(),
                                  "BK=1 " + backups[0].path + " SIZE=2097152 SHA256=" + description.sha256);
    ASSERT_NE(backup, codes.end()) << Log();
    EXPECT_LT(backup - codes.begin(), std::find(codes.begin(), codes.end(), "PP=1") - codes.begin());
    EXPECT_EQ(Boxes().size(), 0u) << Transcript();
}

TEST_F(StorageBackup, TheOptionOfThePackageAsksForTheBackupToo) {
    pack::Manifest manifest = StandardManifest(Options(kAutomaticRun));
    manifest.backup = true;
    Pack(manifest);
    OldDrive();
    EXPECT_EQ(RunProgram({"/S", "/LOG"}), 0) << Transcript() << Log();
    EXPECT_EQ(SavedBackups(machine_.Files()).size(), 1u) << Log();
}

TEST_F(StorageBackup, WithoutTheAskNothingIsReadOrSaved) {
    Pack(StandardManifest(Options(kAutomaticRun)));
    OldDrive();
    EXPECT_EQ(RunProgram({"/S", "/LOG"}), 0) << Transcript() << Log();
    EXPECT_TRUE(SavedBackups(machine_.Files()).empty());
    EXPECT_FALSE(Logged(LogCodes(), "BK")) << Log();
}

// A marginal cell reads differently every other time: the two
// reads differ, nothing is saved, the drive keeps its firmware and the run fails.
TEST_F(StorageBackup, ADriveWhoseReadsDifferIsNotWritten) {
    Pack(StandardManifest(Options(kAutomaticRun)));
    OldDrive("unsteady_flash_address = 0x100000\n");
    const std::vector<std::uint8_t> before = Drive('E').Flash();
    User().Press("OK");  // the box that says why

    EXPECT_EQ(RunProgram({"/S", "/LOG", "/BACKUP"}), 259) << Transcript() << Log();
    EXPECT_EQ(Drive('E').Record().commits, 0u);
    EXPECT_TRUE(Drive('E').Flash() == before);
    EXPECT_EQ(Drive('E').Identity().Revision(), "1.05");
    EXPECT_TRUE(SavedBackups(machine_.Files()).empty());
    const auto codes = LogCodes();
    EXPECT_TRUE(Logged(codes, "BK:E=2 two reads of the flash differ (the reads differ at 0x100000)")) << Log();
    EXPECT_FALSE(Logged(codes, "PP=1")) << Log();
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << Transcript();
    EXPECT_EQ(boxes[0].caption, "Firmware backup");
    EXPECT_NE(boxes[0].text.find("The drive has not been written."), std::string::npos) << boxes[0].text;
}

// A backup file that cannot be written (a link planted at its name, pointing where the file would
// land) is no backup either, and the link is not followed.
TEST_F(StorageBackup, ABackupThatCannotBeSavedStopsTheUpdate) {
    Pack(StandardManifest(Options(kAutomaticRun)));
    OldDrive();
    machine_.Files().PlantLink("KALDORA_DVD-RW_KD-816S_1.05_20261212-090000.bin", "elsewhere.bin");
    User().Press("OK");
    EXPECT_EQ(RunProgram({"/S", "/LOG", "/BACKUP"}), 259) << Transcript() << Log();
    EXPECT_EQ(Drive('E').Record().commits, 0u);
    EXPECT_FALSE(machine_.Files().Exists("elsewhere.bin"));
    EXPECT_TRUE(Logged(LogCodes(), "BK:E=3 KALDORA_DVD-RW_KD-816S_1.05_20261212-090000.bin")) << Log();
}

// A backup made by one run, restored by another on a drive the update left on 1.06.
class StorageRestore : public ::testing::Test {
protected:
    struct Made {
        std::vector<std::uint8_t> before, after;
        SavedBackup backup;
        std::string description;
    };
    static Made MakeBackup() {
        BackupHarness run;
        run.Pack(run.StandardManifest(Options(kAutomaticRun)));
        run.OldDrive();
        Made made{.before = run.Drive('E').Flash()};
        EXPECT_EQ(run.RunProgram({"/S", "/LOG", "/BACKUP"}), 0) << run.Log();
        made.after = run.Drive('E').Flash();
        const auto backups = SavedBackups(run.SimMachine().Files());
        EXPECT_EQ(backups.size(), 1u);
        if (!backups.empty()) made.backup = backups[0];
        made.description = run.SimMachine().Files().Text(drives::DescriptionPathOf(made.backup.path));
        return made;
    }
    // A machine whose drive E holds what the update left, with the backup beside the program.
    static void Prepare(BackupHarness& run, const Made& made, const std::string& product = kProduct) {
        run.Pack(run.StandardManifest(Options(kAutomaticRun)));
        const std::string updated = run.WriteImage("updated.bin", made.after);
        std::string drive = RunHarness::ModelDrive('E', "1.06", "flash_file = " + updated + "\n");
        if (product != kProduct) drive.replace(drive.find(kProduct), std::string(kProduct).size(), product);
        run.Machine(drive);
        run.SimMachine().Files().Put("old.bin", made.backup.bytes);
        run.SimMachine().Files().PutText("old.txt", made.description);
    }
};

TEST_F(StorageRestore, TheBackupReturnsTheDriveToItsOldFirmware) {
    const Made made = MakeBackup();
    ASSERT_FALSE(made.backup.bytes.empty());
    BackupHarness run;
    Prepare(run, made);
    run.User().Press("OK");  // the restore's confirmation

    EXPECT_EQ(run.RunProgram({"/LOG", "/RESTORE", "old.bin"}), 0) << run.Transcript() << run.Log();
    EXPECT_EQ(run.Drive('E').Identity().Revision(), "1.05") << run.Log();
    EXPECT_TRUE(run.Drive('E').Flash() == made.before) << "the flash is not the backup's";
    const auto codes = run.LogCodes();
    EXPECT_TRUE(Logged(codes, "RS=1 old.bin")) << run.Log();
    EXPECT_TRUE(Logged(codes, "TD:DONE")) << run.Log();
    const auto boxes = run.Boxes();
    ASSERT_GE(boxes.size(), 1u) << run.Transcript();
    EXPECT_EQ(boxes[0].caption, "Restore");
}

TEST_F(StorageRestore, ARestoreRefusesAChangedFileAndAnotherDrive) {
    const Made made = MakeBackup();
    ASSERT_FALSE(made.backup.bytes.empty());
    struct Case {
        const char* what;
        std::function<void(BackupHarness&)> change;
        std::string product;
        std::string code;
    };
    const Case cases[] = {
        {"a changed byte", [](BackupHarness& run) {
             auto bytes = *run.SimMachine().Files().Get("old.bin");
             bytes[0x3000] ^= 0x40;
             run.SimMachine().Files().Put("old.bin", bytes);
         }, kProduct, "RS:E=1 old.bin does not have the SHA-256"},
        {"no description", [](BackupHarness& run) { run.SimMachine().Files().Remove("old.txt"); }, kProduct,
         "RS:E=1 its description old.txt cannot be read."},
        {"another product", [](BackupHarness&) {}, "DVD-RW KD-817S", "RS:E=2 KALDORA DVD-RW KD-817S 1.06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackupHarness run;
        Prepare(run, made, c.product);
        c.change(run);
        run.User().Press("OK");  // the box that says why
        EXPECT_EQ(run.RunProgram({"/S", "/LOG", "/RESTORE", "old.bin"}), 259) << run.Transcript() << run.Log();
        EXPECT_EQ(run.Drive('E').Record().commits, 0u);
        EXPECT_TRUE(run.Drive('E').Flash() == made.after);
        EXPECT_TRUE(Logged(run.LogCodes(), c.code)) << run.Log();
    }
}

}  // namespace
}  // namespace e2e
