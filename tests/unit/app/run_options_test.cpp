// The switches beside the package's command line: "/CHECK" and "/REPORT <file>" taken out before
// the command line is read, the long options as their slash twins, and the verdict an update
// would give a drive.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/drive_verdict.h"
#include "app/long_options.h"
#include "app/run_switches.h"
#include "support/block_builder.h"
#include "tests/support/temp_directory.h"

namespace {

using Arguments = std::vector<std::string>;

// One row for TakeRunSwitches: the parameters given, the parameters expected back, and the two
// switches expected to be set.
struct SwitchCase {
    Arguments arguments;
    Arguments rest;
    bool checkOnly;
    std::optional<std::string> reportPath;
};

// Matching ignores case ("/check", "/Report"), each switch and its file are removed, and the other
// parameters stay in order; "/CHECKS" and "REPORT" without a slash are left alone.
TEST(RunSwitches, AreTakenOutOfTheParameters) {
    const SwitchCase cases[] = {
        {{"/S", "/LOG"}, {"/S", "/LOG"}, false, std::nullopt},
        {{"/check", "/S"}, {"/S"}, true, std::nullopt},
        {{"/Report", "out.json", "/S"}, {"/S"}, false, "out.json"},
        // The file is the next parameter whatever it looks like, and the last "/REPORT" wins.
        {{"/REPORT", "/S", "/REPORT", "b.json"}, {}, false, "b.json"},
        // "/REPORT" as the last parameter names no file.
        {{"/LOG", "/REPORT"}, {"/LOG"}, false, std::nullopt},
        {{"/CHECKS", "REPORT"}, {"/CHECKS", "REPORT"}, false, std::nullopt},
    };
    for (const SwitchCase& c : cases) {
        // A fresh RunSwitches for each row keeps one row's flags from carrying into the next.
        app::RunSwitches switches;
        // The argument count is streamed so that a failing row can be told apart from the others.
        EXPECT_EQ(app::TakeRunSwitches(c.arguments, switches), c.rest) << c.arguments.size();
        EXPECT_EQ(switches.checkOnly, c.checkOnly);
        EXPECT_EQ(switches.reportPath, c.reportPath);
    }
}

// The report's file exists already (a second run): it is never taken for an external image.
TEST(RunSwitches, TheReportFileIsNeverLoadedAsAnImage) {
    // A 256 KiB file already sits at the report path, and /CHECK and /REPORT go straight to
    // ParseCommandLine.
    testing_support::BlockFixture f;
    testing_support::TempDirectory dir;
    const std::string path = (dir.path() / "report.json").string();
    // 256 * 1024 gives 262144 bytes, a size the command line would otherwise accept as an image.
    std::ofstream(path) << std::string(256 * 1024, 'x');  // an accepted image size
    common::FlashOptions options;
    app::CommandLine commandLine(f.block(), options, os::SystemFiles());
    // The parse must go on with CheckOnly set while ExternalImage stays false, so the report path
    // was consumed as the report's file.
    EXPECT_EQ(commandLine.ParseCommandLine({"/CHECK", "/REPORT", path}), app::CommandLineOutcome::Continue);
    EXPECT_TRUE(options.CheckOnly);
    EXPECT_FALSE(options.ExternalImage);
}

// One row for TranslateLongOptions: the input, the outcome, and the slash-form arguments expected.
struct LongCase {
    Arguments arguments;
    app::LongOptionsOutcome outcome;
    Arguments translated;
};

// Each known long option becomes its slash form, "--name=value" is split into two parameters, and
// --help or --version ends the translation with no arguments whatever follows. --report or
// --restore with no file is refused.
TEST(LongOptions, StandForTheirSlashTwins) {
    using Outcome = app::LongOptionsOutcome;
    const LongCase cases[] = {
        {{"--silent", "--log"}, Outcome::Run, {"/S", "/LOG"}},
        {{"--check", "--report", "r.json", "/F"}, Outcome::Run, {"/CHECK", "/REPORT", "r.json", "/F"}},
        {{"--report=r.json", "--restore=b.bin", "--backup"}, Outcome::Run, {"/REPORT", "r.json", "/RESTORE", "b.bin", "/BACKUP"}},
        {{"--restore", "b.bin"}, Outcome::Run, {"/RESTORE", "b.bin"}},
        // What the table does not know passes as it is, as an unknown slash parameter does.
        {{"--bogus", "--silent=yes", "image.bin"}, Outcome::Run, {"--bogus", "--silent=yes", "image.bin"}},
        {{"/S", "--help", "--bogus"}, Outcome::ShowHelp, {}},
        {{"--version"}, Outcome::ShowVersion, {}},
        {{"/S", "--report"}, Outcome::Refused, {}},
        {{"--restore"}, Outcome::Refused, {}},
    };
    for (const LongCase& c : cases) {
        const app::LongOptions options = app::TranslateLongOptions(c.arguments);
        // The first argument identifies the row in a failure message, so no row may be empty.
        EXPECT_EQ(options.outcome, c.outcome) << c.arguments.front();
        EXPECT_EQ(options.arguments, c.translated) << c.arguments.front();
        // An error text must be present for a Refused outcome and for no other outcome.
        EXPECT_EQ(options.error.empty(), c.outcome != Outcome::Refused) << c.arguments.front();
    }
}

// TakeLongOptions returns 0 after printing help or the version, 1 after a refusal written to err,
// and nullopt when the run should go on with the arguments rewritten in place.
TEST(LongOptions, TheEntryPrintsHelpVersionAndRefusals) {
    testing_support::BlockFixture f;
    std::ostringstream out, err;
    Arguments arguments{"--help"};
    EXPECT_EQ(app::TakeLongOptions(arguments, "zerfin", f.block(), out, err), 0);
    // The help text must contain each of these substrings, pairing every slash switch with its
    // long form.
    for (const char* listed : {"/S, --silent", "/LOG, --log", "/CHECK, --check", "/REPORT FILE, --report FILE",
                               "/BACKUP, --backup", "/RESTORE FILE, --restore FILE", "--help", "--version", " 100 "})
        EXPECT_NE(out.str().find(listed), std::string::npos) << listed << "\n" << out.str();

    // The output buffer is cleared so that the version check sees only the version line.
    out.str("");
    arguments = {"--version"};
    EXPECT_EQ(app::TakeLongOptions(arguments, "zerfin", f.block(), out, err), 0);
    // rfind at position 0 is a prefix test: the output must begin with the program name followed
    // by "1.".
    EXPECT_EQ(out.str().rfind("zerfin 1.", 0), 0u) << out.str();

    arguments = {"--report"};
    EXPECT_EQ(app::TakeLongOptions(arguments, "zerfin", f.block(), out, err), 1);
    // err has not been written to before this call, so the refusal message must be its whole
    // content.
    EXPECT_EQ(err.str(), "zerfin: --report needs a FILE name\n");

    arguments = {"--silent", "x.bin"};
    EXPECT_EQ(app::TakeLongOptions(arguments, "zerfin", f.block(), out, err), std::nullopt);
    // On the nullopt path the vector passed in is replaced by its translation.
    EXPECT_EQ(arguments, (Arguments{"/S", "x.bin"}));
}

// One row for VerdictOf: the drive facts and options given, and the decision, reason and whether
// the user is asked.
struct VerdictCase {
    const char* name;
    atapi::DriveInfo drive;
    common::FlashOptions options;
    app::DriveDecision decision;
    app::DriveReason reason;
    bool asksUser;
};

// Builds a drive that is always present; every flag defaults to false and the downgrade warning to
// 0.
atapi::DriveInfo Drive(bool updatable, bool same = false, bool newer = false, bool repair = false, short warning = 0) {
    atapi::DriveInfo drive;
    drive.present = true;
    drive.updatable = updatable;
    drive.sameRevision = same;
    drive.driveNewer = newer;
    drive.repair = repair;
    drive.downgradeWarning = warning;
    return drive;
}

TEST(DriveVerdict, FollowsTheRulesVerdictsAsTheUpdateDoes) {
    using D = app::DriveDecision;
    using R = app::DriveReason;
    const common::FlashOptions none;
    const common::FlashOptions refuseSame{.RefuseSameVersion = true};
    const common::FlashOptions warnSame{.WarnIfSame = true};
    const common::FlashOptions autoClose{.AutoCloseMessages = true};
    const common::FlashOptions forced{.AutoCloseMessages = true, .ForceFlash = true};
    atapi::DriveInfo absent = Drive(true);
    absent.present = false;
    // Repair wins over RefuseSameVersion. The same revision is refused under RefuseSameVersion and
    // asked about under WarnIfSame. A newer drive under auto-close is asked about only with a
    // downgrade warning and is otherwise refused unless ForceFlash is set, while with no options
    // it is updated without asking.
    const VerdictCase cases[] = {
        {"offered", Drive(true), none, D::Update, R::None, false},
        {"absent", absent, none, D::Refuse, R::NotPresent, false},
        {"not allowed", Drive(false), none, D::Refuse, R::NotAllowed, false},
        {"repair", Drive(true, false, false, true), refuseSame, D::Repair, R::None, false},
        {"same, refused", Drive(true, true), refuseSame, D::Refuse, R::SameFirmware, false},
        {"same, asked", Drive(true, true), warnSame, D::Update, R::SameFirmware, true},
        {"newer, warned", Drive(true, false, true, false, 1), autoClose, D::Update, R::NewerFirmware, true},
        {"newer, passed by", Drive(true, false, true), autoClose, D::Refuse, R::NewerFirmware, false},
        {"newer, forced", Drive(true, false, true), forced, D::Update, R::NewerFirmware, false},
        {"newer, interactive", Drive(true, false, true), none, D::Update, R::NewerFirmware, false},
    };
    for (const VerdictCase& c : cases) {
        // The verdict is worked out from the drive facts and options alone, so no device is
        // opened.
        const app::DriveVerdict verdict = app::VerdictOf(c.drive, c.options);
        EXPECT_EQ(verdict.decision, c.decision) << c.name;
        EXPECT_EQ(verdict.reason, c.reason) << c.name;
        EXPECT_EQ(verdict.asksUser, c.asksUser) << c.name;
    }
}

}  // namespace
