// The command trace: exact line formats, which lines a call writes, and whole lines under
// several writers of the same run log.
#include "atapi/command_trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace atapi {
namespace {

// An in-memory run log: keeps each write apart so a test sees how a call wrote its text.
class RecordingSink final : public os::AppendFile {
public:
    void Write(std::string_view text) override {
        std::lock_guard lock(mutex_);
        writes.emplace_back(text);
    }
    std::vector<std::string> writes;

private:
    std::mutex mutex_;
};

CommandStatus Succeeded(std::array<std::uint8_t, 12> cdb, double elapsed, std::uint32_t transferred) {
    CommandStatus status;
    status.result = 1;
    status.cdb = cdb;
    status.elapsed = elapsed;
    status.transferred = transferred;
    return status;
}

CommandStatus Failed(std::uint8_t result, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, bool timedOut) {
    CommandStatus status;
    status.result = result;
    status.senseKey = key;
    status.asc = asc;
    status.ascq = ascq;
    status.timedOut = timedOut;
    status.elapsed = 0.25;
    status.cdb = {0x00};
    return status;
}

const char* const kTurLine =
    "CDB[00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00], Elapsed time: 0.001234, XferSize: 0h, Timeout: No, "
    "Sensekey: 00/00/00\n";
const char* const kNotReadyLine =
    "CDB[00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00], Elapsed time: 0.250000, XferSize: 0h, Timeout: No, "
    "Sensekey: 02/3A/00\n";

TEST(CommandTraceTest, WritesTheLinesEachCaseCallsForInOneWrite) {
    const CommandStatus tur = Succeeded({}, 0.001234, 0);
    const CommandStatus readBuffer =
        Succeeded({0x3C, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFA, 0x0B, 0x00, 0x00, 0x00}, 12.5, 0xFA0B);
    const CommandStatus notReady = Failed(2, 0x02, 0x3A, 0x00, false);
    const CommandStatus timedOut = Failed(0, 0x00, 0x00, 0x00, true);

    const struct {
        const char* name;
        const CommandStatus& last;
        const char* message;
        std::string expected;
    } cases[] = {
        {"successful TEST UNIT READY", tur, "CDB_LOG", kTurLine},
        {"upper-case bytes and size", readBuffer, "CDB_LOG",
         "CDB[3C, 02, 00, 01, 00, 00, 00, FA, 0B, 00, 00, 00], Elapsed time: 12.500000, XferSize: FA0Bh, "
         "Timeout: No, Sensekey: 00/00/00\n"},
        {"failed command", notReady, "CDB_LOG", kNotReadyLine},
        {"message after a failed command", notReady, "SDEV=1", std::string("SDEV=1 \n") + kNotReadyLine},
        {"message after a successful command", tur, "SDEV=1", "SDEV=1 \n"},
        {"marker inside a longer message", tur, "x CDB_LOG y", kTurLine},
        {"time-out", timedOut, "AW1>WB1=3>ERR=0",
         "AW1>WB1=3>ERR=0 \nCDB[00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00], Elapsed time: 0.250000, "
         "XferSize: 0h, Timeout: Yes, Sensekey: 00/00/00\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        WriteTrace(&sink, c.last, c.message);
        ASSERT_EQ(sink.writes.size(), 1u);
        EXPECT_EQ(sink.writes[0], c.expected);
    }
}

TEST(CommandTraceTest, NoSinkWritesNothing) {
    // The composed text exists, but without a sink nobody receives it (and nothing breaks).
    EXPECT_EQ(ComposeTrace(Failed(2, 2, 0x3A, 0, false), "SDEV=1"), std::string("SDEV=1 \n") + kNotReadyLine);
    WriteTrace(nullptr, Failed(2, 2, 0x3A, 0, false), "SDEV=1");
}

std::filesystem::path UniqueTempPath() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::filesystem::temp_directory_path() / ("trace_test_" + std::to_string(stamp) + ".txt");
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // text mode writes CR LF on Windows
        lines.push_back(line);
    }
    return lines;
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Several flash workers trace into the same run log at once: every call's text must come out
// whole, the message line directly followed by the command line it belongs to.
TEST(CommandTraceTest, ConcurrentWritersToARealFileKeepEachCallTogether) {
    const std::filesystem::path path = UniqueTempPath();
    constexpr int kThreads = 4;
    constexpr int kCalls = 200;
    std::vector<CommandStatus> statuses;
    std::vector<std::string> messages;
    std::map<std::string, std::string> commandLineAfter;  // message line -> its command line
    for (int t = 0; t < kThreads; ++t) {
        CommandStatus status = Failed(2, static_cast<std::uint8_t>(t + 1), 0x3A, static_cast<std::uint8_t>(t), false);
        status.cdb.fill(static_cast<std::uint8_t>(0xA0 + t));
        statuses.push_back(status);
        messages.push_back("AW1>WB2=" + std::to_string(t) + ">ERR=5");
        std::string commandLine = ComposeTrace(status, "CDB_LOG");
        commandLine.pop_back();
        commandLineAfter[messages.back() + " "] = commandLine;
    }
    {
        std::unique_ptr<os::AppendFile> file = os::SystemFiles().OpenAppend(Utf8(path));
        ASSERT_NE(file, nullptr);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&, t] {
                for (int i = 0; i < kCalls; ++i) WriteTrace(file.get(), statuses[t], messages[t]);
            });
        }
        for (std::thread& writer : writers) writer.join();
    }

    const std::vector<std::string> lines = ReadLines(path);
    std::filesystem::remove(path);
    ASSERT_EQ(lines.size(), 2u * kThreads * kCalls);
    std::map<std::string, int> calls;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        auto pair = commandLineAfter.find(lines[i]);
        ASSERT_NE(pair, commandLineAfter.end()) << "broken line " << i << ": " << lines[i];
        ASSERT_EQ(lines[i + 1], pair->second) << "line " << i + 1;
        ++calls[lines[i]];
    }
    for (const auto& [messageLine, commandLine] : commandLineAfter) EXPECT_EQ(calls[messageLine], kCalls);
}

// The command line as the C library formats its fields: the text the trace has always written.
std::string PrintfCommandLine(const CommandStatus& s) {
    char text[600];
    const auto& c = s.cdb;
    std::snprintf(text, sizeof text,
                  "CDB[%02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X], Elapsed time: %f, "
                  "XferSize: %lXh, Timeout: %s, Sensekey: %02X/%02X/%02X\n",
                  c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], s.elapsed,
                  static_cast<unsigned long>(s.transferred), s.timedOut ? "Yes" : "No", s.senseKey, s.asc, s.ascq);
    return text;
}

TEST(CommandTraceTest, CommandLineIsByteForByteWhatPrintfWrites) {
    // Elapsed times where a quick decimal conversion goes wrong: halves at the sixth decimal, carries
    // into the whole seconds, values that are not exact in binary, large and negative ones.
    std::vector<double> elapsed = {0.0,        0.0000005,  0.0000015, 0.0078125,  0.9999995, 0.99999949999,
                                   1.0,        2.0005,     0.1234565, 59.9999996, 9999.9999995,
                                   12345.6789, 1e9,        1e300,     -0.25,      -0.0000004};
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
        elapsed.push_back(i % 2 == 0 ? unit * 0.01 : unit * 120.0);
        elapsed.push_back(std::round(unit * 2e7) / 2e6);  // exact and near halves of a microsecond
    }
    CommandStatus status = Failed(2, 0x0B, 0xFF, 0xA0, true);
    for (std::size_t i = 0; i < elapsed.size(); ++i) {
        status.elapsed = elapsed[i];
        status.transferred = i % 3 == 0 ? 0u : (i % 3 == 1 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(i * 0x10001u));
        status.timedOut = i % 2 == 0;
        for (std::size_t b = 0; b < status.cdb.size(); ++b) status.cdb[b] = static_cast<std::uint8_t>(i * 37 + b * 11);
        ASSERT_EQ(ComposeTrace(status, kCommandTraceMarker), PrintfCommandLine(status)) << "elapsed " << elapsed[i];
    }
    status.result = 0;
    EXPECT_EQ(ComposeTrace(status, "WriteCmd"), "WriteCmd \n" + PrintfCommandLine(status));
}

// A Windows text file's stand-in: lines end in CR LF; it notes whether a write came composed in
// that line end or had to be converted.
class CrLfSink final : public os::AppendFile {
public:
    void Write(std::string_view text) override { writes.push_back("converted:" + os::WithCrLf(text)); }
    std::string_view LineEnd() const override { return "\r\n"; }
    void WriteLines(std::string_view lines) override { writes.push_back("composed:" + std::string(lines)); }
    std::vector<std::string> writes;
};

// The trace composes its lines in the sink's own line end and writes them at once, with the bytes
// the conversion of its "\n" lines would have written.
TEST(CommandTraceLineEnd, TracesAreComposedInTheSinksLineEnd) {
    CrLfSink sink;
    const CommandStatus failed = Failed(2, 2, 0x3A, 0, false);
    WriteTrace(&sink, failed, "SDEV=1");
    WriteTrace(&sink, Succeeded({0x00}, 0.001234, 0), kCommandTraceMarker);
    WriteTrace(&sink, failed, "two\nlines");
    ASSERT_EQ(sink.writes.size(), 3u);
    EXPECT_EQ(sink.writes[0], "composed:" + os::WithCrLf(std::string("SDEV=1 \n") + kNotReadyLine));
    EXPECT_EQ(sink.writes[1], "composed:" + os::WithCrLf(kTurLine));
    EXPECT_EQ(sink.writes[2], "converted:" + os::WithCrLf(std::string("two\nlines \n") + kNotReadyLine));
}

}  // namespace
}  // namespace atapi
