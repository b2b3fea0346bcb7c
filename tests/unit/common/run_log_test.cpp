#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/run_log.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::CurrentDirectory;
using testing_support::TempDirectory;

// Text mode writes every line end as CR LF on Windows.
#ifdef _WIN32
constexpr const char* kEol = "\r\n";
#else
constexpr const char* kEol = "\n";
#endif

class RunLogTest : public ::testing::Test {
protected:
    TempDirectory dir;
    CurrentDirectory here{dir.path()};
    common::FlashOptions options;

    common::RunLog MakeLog(std::string when = "12/31/26 21:57:53") {
        return common::RunLog(os::SystemFiles(), options, [when] { return when; });
    }

    bool LogExists() { return os::SystemFiles().Exists(dir.File("log.txt")); }

    std::string LogText() {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(os::SystemFiles().ReadAt(dir.File("log.txt"), 0, 1 << 20, bytes));
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(RunLogTest, WritesByteExactLines) {
    options.LogEnabled = true;
    auto log = MakeLog();
    log.OpenLog();
    ASSERT_NE(log.File(), nullptr);
    log.LogLine("SILENT=1");
    log.LogLine("CHG:DRV=1");
    log.CloseLog(3010);
    EXPECT_EQ(log.File(), nullptr);

    const std::string eol = kEol;
    EXPECT_EQ(LogText(), ">>> INFO START [12/31/26 21:57:53] <<< " + eol + "SILENT=1 " + eol + "CHG:DRV=1 " + eol +
                             ">>> INFO END [ERRLEVEL=3010]<<< " + eol);
}

TEST_F(RunLogTest, TwoRunsAppendTwoBlocks) {
    options.LogEnabled = true;
    {
        auto first = MakeLog("first");
        first.OpenLog();
        first.LogLine("NM=1");
        first.CloseLog(259);
    }
    {
        auto second = MakeLog("second");
        second.OpenLog();
        second.CloseLog(-1);
    }
    const std::string eol = kEol;
    EXPECT_EQ(LogText(), ">>> INFO START [first] <<< " + eol + "NM=1 " + eol + ">>> INFO END [ERRLEVEL=259]<<< " + eol +
                             ">>> INFO START [second] <<< " + eol + ">>> INFO END [ERRLEVEL=-1]<<< " + eol);
}

TEST_F(RunLogTest, WithoutLogEnabledNoFileIsCreated) {
    auto log = MakeLog();
    log.OpenLog();
    EXPECT_EQ(log.File(), nullptr);
    log.LogLine("BIN=0");
    log.CloseLog(0);
    EXPECT_FALSE(LogExists());
}

TEST_F(RunLogTest, ALogThatCannotBeOpenedLeavesTheRunUnlogged) {
    // A directory in the way of the file: the open fails and every later call does nothing.
    std::filesystem::create_directory(dir.path() / "log.txt");
    options.LogEnabled = true;
    auto log = MakeLog();
    log.OpenLog();
    EXPECT_EQ(log.File(), nullptr);
    log.LogLine("ZR=1");
    log.CloseLog(0);
    EXPECT_FALSE(LogExists());
}

TEST_F(RunLogTest, LinesOfConcurrentWritersStayWhole) {
    options.LogEnabled = true;
    auto log = MakeLog();
    log.OpenLog();
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&log, t] {
                // Long entries make a torn write likely if lines were not written whole.
                const std::string entry = "W1:T" + std::to_string(t) + "=" + std::string(200, static_cast<char>('a' + t));
                for (int n = 0; n < kLines; ++n) log.LogLine(entry);
            });
        }
    }
    log.CloseLog(0);

    const std::string text = LogText();
    const std::string eol = kEol;
    std::map<std::string, int> counts;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find(eol, at);
        ASSERT_NE(end, std::string::npos) << "the log ends in the middle of a line";
        ++counts[text.substr(at, end - at)];
        at = end + eol.size();
    }
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(kThreads + 2)) << "only START, END and the writers' lines";
    for (int t = 0; t < kThreads; ++t) {
        const std::string line = "W1:T" + std::to_string(t) + "=" + std::string(200, static_cast<char>('a' + t)) + " ";
        EXPECT_EQ(counts[line], kLines) << line;
    }
}

// A Windows text file's stand-in: lines end in CR LF. It keeps every write apart in `writes`,
// noting whether it came composed (WriteLines) or had to be converted (Write).
class CrLfSink final : public os::AppendFile {
public:
    explicit CrLfSink(std::vector<std::string>& writes) : writes_(writes) {}
    void Write(std::string_view text) override { writes_.push_back("converted:" + os::WithCrLf(text)); }
    std::string_view LineEnd() const override { return "\r\n"; }
    void WriteLines(std::string_view lines) override { writes_.push_back("composed:" + std::string(lines)); }

private:
    std::vector<std::string>& writes_;
};

// Files whose one append file is the sink above; nothing else is asked of them by the run log.
class CrLfFiles final : public os::Files {
public:
    std::vector<std::string> writes;
    bool Exists(const std::string&) override { return false; }
    bool Size(const std::string&, std::uint64_t&) override { return false; }
    bool ReadAt(const std::string&, std::uint64_t, std::size_t, std::vector<std::uint8_t>&) override { return false; }
    using os::Files::OpenAppend;
    using os::Files::WriteAll;
    bool WriteAll(const std::string&, const std::vector<std::uint8_t>&, os::WriteRefusal&) override { return false; }
    bool Remove(const std::string&) override { return false; }
    std::unique_ptr<os::AppendFile> OpenAppend(const std::string&, os::WriteRefusal& why) override {
        why = os::WriteRefusal::None;
        return std::make_unique<CrLfSink>(writes);
    }
    bool DirectoryExists(const std::string&) override { return false; }
    bool MakeDirectory(const std::string&) override { return false; }
    bool Copy(const std::string&, const std::string&, bool) override { return false; }
    bool WritableByOthers(const std::string&) override { return true; }
};

// Each line is composed with the file's own line end and handed over in one write: no pass that
// converts line ends, and the bytes those passes made. A text with its own line break (none of the
// program's codes has one) still comes out as the conversion would write it.
TEST(RunLogLines, EachLineIsOneComposedWriteInTheFilesLineEnd) {
    common::FlashOptions options;
    options.LogEnabled = true;
    CrLfFiles files;
    common::RunLog log(files, options, [] { return std::string("12/31/26 21:57:53"); });
    log.OpenLog();
    ASSERT_NE(log.File(), nullptr);
    log.LogLine("SILENT=1");
    log.LogLine("two\nparts");
    log.CloseLog(3010);
    EXPECT_EQ(files.writes, (std::vector<std::string>{"composed:>>> INFO START [12/31/26 21:57:53] <<< \r\n",
                                                      "composed:SILENT=1 \r\n", "converted:two\r\nparts \r\n",
                                                      "composed:>>> INFO END [ERRLEVEL=3010]<<< \r\n"}));
}

// The START line's date and time: the system's short date, a space and the time with seconds,
// and the moment the line was written.
TEST(RunLogClock, LocalDateTimeIsTheShortDateAndTimeOfNow) {
#ifdef _WIN32
    // The default user locale of the test prefix: "12/13/2026 5:40:00 AM".
    const std::regex format(R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{2}:\d{2}( [AP]M)?)");
#else
    // The C locale's %x %X: "12/13/26 05:40:00".
    const std::regex format(R"(\d{2}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})");
#endif
    const std::time_t before = std::time(nullptr);
    const std::string text = os::LocalDateTimeText();
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(std::regex_match(text, format)) << text;

    std::smatch parts;
    ASSERT_TRUE(std::regex_search(text, parts, std::regex(R"((\d+)/(\d+)/(\d+) (\d+):(\d+):(\d+))")));
    bool now = false;
    for (std::time_t moment : {before, after}) {
        std::tm local{};
#ifdef _WIN32
        localtime_s(&local, &moment);
#else
        localtime_r(&moment, &local);
#endif
        int hour = std::stoi(parts[4]);
#ifdef _WIN32
        if (text.ends_with("PM") && hour != 12) hour += 12;
        if (text.ends_with("AM") && hour == 12) hour = 0;
#endif
        now = now || (std::stoi(parts[1]) == local.tm_mon + 1 && std::stoi(parts[2]) == local.tm_mday &&
                      std::stoi(parts[3]) % 100 == local.tm_year % 100 && hour == local.tm_hour &&
                      std::stoi(parts[5]) == local.tm_min && std::stoi(parts[6]) == local.tm_sec);
    }
    EXPECT_TRUE(now) << text;
}

}  // namespace
