// The real machine's files: directories, copies, partial reads and non-ASCII names (UTF-8 inside,
// UTF-16 at the Windows boundary); files written through a name someone else pointed elsewhere
// (a symbolic link, a hard link, a pipe) are refused and what the name points at stays as it was;
// who besides the administrators can write at a path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "common/run_log.h"
#include "os/files.h"

#if defined(_WIN32)
#include <windows.h>
#include <sddl.h>

#include "os/win32/folder_security.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

class StdFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per test: ctest runs the cases side by side.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = (fs::temp_directory_path() / ("zerfin-files-test-" + test)).u8string();
        fs::remove_all(fs::path(root_));
        ASSERT_TRUE(files_.MakeDirectory(std::string(root_.begin(), root_.end())));
    }
    void TearDown() override { fs::remove_all(fs::path(root_)); }
    std::string Path(const std::string& name) const { return std::string(root_.begin(), root_.end()) + "/" + name; }

    std::string Read(const std::string& path) const {
        std::ifstream in(fs::path(std::u8string(path.begin(), path.end())), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Put(const std::string& path, const std::string& text) const {
        std::ofstream(fs::path(std::u8string(path.begin(), path.end())), std::ios::binary) << text;
    }
    fs::path Native(const std::string& path) const { return fs::path(std::u8string(path.begin(), path.end())); }

    // Neither an append nor a whole write goes through `name`: both are refused with `refusal`.
    void ExpectRefused(const std::string& name, os::WriteRefusal refusal) {
        os::WriteRefusal why = os::WriteRefusal::None;
        EXPECT_EQ(files_.OpenAppend(name, why), nullptr);
        EXPECT_EQ(why, refusal);
        why = os::WriteRefusal::None;
        EXPECT_FALSE(files_.WriteAll(name, {'x'}, why));
        EXPECT_EQ(why, refusal);
    }

    os::Files& files_ = os::SystemFiles();
    std::u8string root_;
};

// A log appended to twice keeps both lines, each as one write; a whole write replaces a longer file.
TEST_F(StdFilesTest, AppendsAndReplaces) {
    for (const char* line : {"one\n", "two\n"}) {
        os::WriteRefusal why = os::WriteRefusal::Failed;
        auto log = files_.OpenAppend(Path("log.txt"), why);
        ASSERT_TRUE(log);
        EXPECT_EQ(why, os::WriteRefusal::None);
        log->Write(line);
    }
#ifdef _WIN32
    EXPECT_EQ(Read(Path("log.txt")), "one\r\ntwo\r\n");
#else
    EXPECT_EQ(Read(Path("log.txt")), "one\ntwo\n");
#endif
    ASSERT_TRUE(files_.WriteAll(Path("log.txt"), {'a', 'b'}));
    EXPECT_EQ(Read(Path("log.txt")), "ab");
}

// A hard link made to a file elsewhere: neither appended to nor truncated through the second name.
TEST_F(StdFilesTest, AHardLinkIsRefusedAndItsFileUntouched) {
    Put(Path("precious.txt"), "precious");
    std::error_code error;
    fs::create_hard_link(Native(Path("precious.txt")), Native(Path("DEBUG.TXT")), error);
    ASSERT_FALSE(error) << error.message();
    ExpectRefused(Path("DEBUG.TXT"), os::WriteRefusal::HardLink);
    EXPECT_EQ(Read(Path("precious.txt")), "precious");
    // A directory is no file to write either.
    ASSERT_TRUE(files_.MakeDirectory(Path("folder")));
    os::WriteRefusal why = os::WriteRefusal::None;
    EXPECT_EQ(files_.OpenAppend(Path("folder"), why), nullptr);
    EXPECT_NE(why, os::WriteRefusal::None);
}

TEST_F(StdFilesTest, DirectoriesAndCopies) {
    EXPECT_TRUE(files_.DirectoryExists(Path("")));
    EXPECT_FALSE(files_.MakeDirectory(Path("a/b")));  // no parent
    EXPECT_TRUE(files_.MakeDirectory(Path("a")));
    EXPECT_TRUE(files_.MakeDirectory(Path("a")));
    EXPECT_TRUE(files_.DirectoryExists(Path("a")));

    ASSERT_TRUE(files_.WriteAll(Path("a/one.bin"), {1, 2, 3, 4, 5}));
    EXPECT_FALSE(files_.DirectoryExists(Path("a/one.bin")));
    EXPECT_TRUE(files_.Copy(Path("a/one.bin"), Path("two.bin"), true));
    EXPECT_FALSE(files_.Copy(Path("a/one.bin"), Path("two.bin"), true));
    EXPECT_TRUE(files_.Copy(Path("a/one.bin"), Path("two.bin"), false));
    EXPECT_FALSE(files_.Copy(Path("missing.bin"), Path("three.bin"), false));

    std::vector<std::uint8_t> part;
    ASSERT_TRUE(files_.ReadAt(Path("two.bin"), 3, 10, part));
    EXPECT_EQ(part, (std::vector<std::uint8_t>{4, 5}));
    EXPECT_TRUE(files_.Remove(Path("two.bin")));
    EXPECT_FALSE(files_.Exists(Path("two.bin")));
}

TEST_F(StdFilesTest, NonAsciiNames) {
    const std::string name = Path("\xE9\x9F\x8C\xE9\xAB\x94-\xE3\x83\x95\xE3\x82\xA1\xE3\x83\xA0.bin");  // CJK characters
    ASSERT_TRUE(files_.WriteAll(name, {7, 8, 9}));
    std::uint64_t size = 0;
    ASSERT_TRUE(files_.Size(name, size));
    EXPECT_EQ(size, 3u);
    auto log = files_.OpenAppend(Path("\xC3\xA9t\xC3\xA9.txt"));
    ASSERT_TRUE(log);
    log->Write("line\n");
    log.reset();
    std::vector<std::uint8_t> text;
    ASSERT_TRUE(files_.ReadAt(Path("\xC3\xA9t\xC3\xA9.txt"), 0, 100, text));
#ifdef _WIN32
    EXPECT_EQ(std::string(text.begin(), text.end()), "line\r\n");  // text mode writes CR LF
#else
    EXPECT_EQ(std::string(text.begin(), text.end()), "line\n");
#endif
}

#if defined(_WIN32)
// A symbolic link at the name is opened as the link itself and refused, where the system shows the
// test's link as one (Wine 8 makes a link that is no reparse point).
TEST_F(StdFilesTest, ASymbolicLinkIsRefusedAndItsTargetUntouched) {
    Put(Path("precious.txt"), "precious");
    const bool made = CreateSymbolicLinkW(Native(Path("log.txt")).c_str(), Native(Path("precious.txt")).c_str(), 0);
    const DWORD attributes = GetFileAttributesW(Native(Path("log.txt")).c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "no symbolic link that shows as a reparse point can be made here";
    ExpectRefused(Path("log.txt"), os::WriteRefusal::Link);
    EXPECT_EQ(Read(Path("precious.txt")), "precious");
}

// Owner and access list, given as SDDL text: only the administrators, SYSTEM and TrustedInstaller
// may own the folder or hold a right to write into it.
TEST(FolderSecurity, OnlyAdministratorsSystemAndTrustedInstallerMayWrite) {
    struct Case {
        const wchar_t* sddl;
        bool others;
    };
    const Case cases[] = {
        {L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)", false},
        {L"O:SYD:P(A;;FA;;;BA)(A;;FRFX;;;BU)(A;;FRFX;;;WD)", false},  // others read and run
        {L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:P(A;;FA;;;S-1-5-80-956008885-3418522649-"
         L"1831038044-1853292631-2271478464)(A;;FA;;;BA)",
         false},                                                   // TrustedInstaller's
        {L"O:BAD:P(A;OICIIO;FA;;;CO)(A;;FA;;;BA)", false},         // for children only
        {L"O:BAD:P(D;;FA;;;BU)(A;;FA;;;BA)", false},               // a denial grants nothing
        {L"O:BAD:P(A;;FA;;;BA)(A;;0x2;;;BU)", true},               // users may add files
        {L"O:BAD:P(A;;FA;;;BA)(A;;0x4;;;BU)", true},               // ... add folders
        {L"O:BAD:P(A;;FA;;;BA)(A;;0x40;;;AU)", true},              // ... delete children
        {L"O:BAD:P(A;;FA;;;BA)(A;;SD;;;BU)", true},                // ... delete it
        {L"O:BAD:P(A;;FA;;;BA)(A;;GW;;;WD)", true},                // everyone: generic write
        {L"O:BAD:P(A;;FA;;;BA)(A;;GA;;;WD)", true},                // everyone: generic all
        {L"O:BAD:P(A;;FA;;;BA)(A;;WD;;;BU)", true},                // users may change the list
        {L"O:BAD:P(A;;FA;;;BA)(A;;WO;;;BU)", true},                // ... take it over
        {L"O:BUD:P(A;;FA;;;BA)", true},                            // owned by the users
        {L"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;BA)", true},           // owned by one user
        {L"O:BAD:P", false},                                       // an empty list grants nothing
    };
    for (const Case& c : cases) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &descriptor, nullptr))
            << GetLastError();
        EXPECT_EQ(os::win32::LetsOthersWrite(descriptor), c.others) << std::string(c.sddl, c.sddl + wcslen(c.sddl));
        LocalFree(descriptor);
    }
    // No access list at all lets everyone in.
    SECURITY_DESCRIPTOR open{};
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&open, administrators, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    EXPECT_TRUE(os::win32::LetsOthersWrite(&open));
}

// A folder the user made is the user's: others than the administrators can write it. A path that
// cannot be read counts as writable too.
TEST_F(StdFilesTest, AUsersOwnFolderIsWritableByOthers) {
    ASSERT_TRUE(files_.MakeDirectory(Path("kit")));
    EXPECT_TRUE(files_.WritableByOthers(Path("kit")));
    EXPECT_TRUE(files_.WritableByOthers(Path("missing")));
}
#else
// A symbolic link at the name, to a file or to nowhere yet, and a FIFO (opened without blocking):
// refused, the link's target neither written, truncated nor created.
TEST_F(StdFilesTest, SymbolicLinksAndPipesAreRefused) {
    Put(Path("precious.txt"), "precious");
    fs::create_symlink(Native(Path("precious.txt")), Native(Path("log.txt")));
    ExpectRefused(Path("log.txt"), os::WriteRefusal::Link);
    EXPECT_EQ(Read(Path("precious.txt")), "precious");
    EXPECT_TRUE(fs::is_symlink(Native(Path("log.txt"))));

    fs::create_symlink(Native(Path("made.txt")), Native(Path("trace.txt")));
    ExpectRefused(Path("trace.txt"), os::WriteRefusal::Link);
    EXPECT_FALSE(fs::exists(Native(Path("made.txt"))));

    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    ExpectRefused(Path("pipe"), os::WriteRefusal::NotAFile);
}

// New files are made 0644 whatever the process's mask lets through.
TEST_F(StdFilesTest, NewFilesAreReadableByAllWritableByTheOwner) {
    const mode_t mask = ::umask(0);
    ASSERT_TRUE(files_.OpenAppend(Path("log.txt")));
    ASSERT_TRUE(files_.WriteAll(Path("FW.bin"), {1}));
    ::umask(mask);
    for (const char* name : {"log.txt", "FW.bin"}) {
        struct stat info {};
        ASSERT_EQ(::stat(Path(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << name;
    }
}

// The run log planted as a link: the run goes on unlogged, says why on standard error, and the
// file the link points at keeps its contents.
TEST_F(StdFilesTest, ARunLogPlantedAsALinkIsRefusedAndToldOnStandardError) {
    Put(Path("passwd"), "root:x:0:0\n");
    const fs::path before = fs::current_path();
    fs::current_path(Native(Path("")));
    fs::create_symlink("passwd", common::kRunLogFileName);
    common::FlashOptions options;
    options.LogEnabled = true;
    common::RunLog log(files_, options, [] { return std::string("12/12/26 09:00:00"); });
    ::testing::internal::CaptureStderr();
    log.OpenLog();
    log.LogLine("NM=1");
    log.CloseLog(0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    fs::current_path(before);
    EXPECT_EQ(said, "zerfin: log.txt is a link, not followed; the run is not logged\n");
    EXPECT_EQ(log.File(), nullptr);
    EXPECT_EQ(Read(Path("passwd")), "root:x:0:0\n");
}

// Root's own folder with no write for group or others is the administrators' alone; anything else
// (another owner, group or other write, a symbolic link, a missing path) is not.
TEST_F(StdFilesTest, WritableByOthersReadsOwnerAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own and give away files";
    const std::string folder = Path("kit");
    ASSERT_TRUE(files_.MakeDirectory(folder));
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        bool others;
    };
    for (const Case& c : {Case{"root 0755", 0755, 0, false}, Case{"root 0700", 0700, 0, false},
                          Case{"group write", 0775, 0, true}, Case{"other write", 0757, 0, true},
                          Case{"sticky and other write", 01777, 0, true}, Case{"owned by nobody", 0755, 65534, true}}) {
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.owner, 0), 0);
        EXPECT_EQ(files_.WritableByOthers(folder), c.others) << c.what;
    }
    Put(Path("tool"), "MZ");
    ASSERT_EQ(::chmod(Path("tool").c_str(), 0644), 0);
    EXPECT_FALSE(files_.WritableByOthers(Path("tool")));
    fs::create_symlink(Native(Path("tool")), Native(Path("tool-link")));
    EXPECT_TRUE(files_.WritableByOthers(Path("tool-link")));
    EXPECT_TRUE(files_.WritableByOthers(Path("missing")));
}

// The program builds Windows paths ("<program folder>\\xprofile.bin"): on POSIX systems they
// reach the file in that folder, not a file whose name holds a backslash.
TEST_F(StdFilesTest, WindowsSeparatorsReachTheFolderOnPosix) {
    ASSERT_TRUE(files_.MakeDirectory(Path("folder")));
    ASSERT_TRUE(files_.WriteAll(Path("folder") + "\\xprofile.bin", {7, 8}));
    EXPECT_TRUE(fs::is_regular_file(fs::path(Path("folder/xprofile.bin"))));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(files_.ReadAt(Path("folder") + "\\xprofile.bin", 0, 16, bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{7, 8}));
}
#endif

}  // namespace
