// The real machine's files: directories, copies, partial reads and non-ASCII names (UTF-8 inside,
// UTF-16 at the Windows boundary).
#include <gtest/gtest.h>

#include <filesystem>

#include "os/files.h"

namespace {

namespace fs = std::filesystem;

class StdFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = (fs::temp_directory_path() / "zerfin-files-test").u8string();
        fs::remove_all(fs::path(root_));
        ASSERT_TRUE(files_.MakeDirectory(std::string(root_.begin(), root_.end())));
    }
    void TearDown() override { fs::remove_all(fs::path(root_)); }
    std::string Path(const std::string& name) const { return std::string(root_.begin(), root_.end()) + "/" + name; }

    os::Files& files_ = os::SystemFiles();
    std::u8string root_;
};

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

#if !defined(_WIN32)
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
