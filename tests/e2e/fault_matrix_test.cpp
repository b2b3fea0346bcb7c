// Every kind of fault between the program and the drive, at the first, a middle and the last
// chunk (or commit), in a single-pass and a banked transfer: each run ends as a failure with
// exit code 259, and the failure names the revision the drive really reports afterwards.
#include <algorithm>
#include <cstdio>

#include "e2e/run_fixture.h"

namespace e2e {
namespace {

// AutoStart, ExitAfterUpdate, Unattended, messages closing themselves after 3 s, and the
// packer's post-write and revision checks.
std::string MatrixOptions() {
    std::string options = pack::DefaultOptions();
    for (const int position : {7, 8, 25, 27}) options[static_cast<std::size_t>(position - 1)] = '1';
    options[27] = '3';
    return options;
}

enum class Transfer { SinglePass, Banked };
enum class Position { First, Middle, Last };

constexpr int kChunks = static_cast<int>(kImageSize / 4096);  // 256 chunks, 16 banks of 16

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

int ChunkIndex(Position position) {
    switch (position) {
        case Position::First: return 0;
        case Position::Middle: return kChunks / 2;
        case Position::Last: return kChunks - 1;
    }
    return 0;
}

// The CDB bytes of the WRITE BUFFER that carries a chunk: offset inside the bank (or the image),
// length 4096, control 0, and the bank byte (0 in a single pass).
std::string WriteChunkPrefix(Transfer transfer, int chunk) {
    const bool banked = transfer == Transfer::Banked;
    const std::uint32_t offset = banked ? static_cast<std::uint32_t>(chunk % 16) * 4096 : static_cast<std::uint32_t>(chunk) * 4096;
    const std::uint32_t bank = banked ? static_cast<std::uint32_t>(chunk / 16) : 0;
    return "3B0501" + Hex(offset, 6) + "001000" + "00" + Hex(bank, 2);
}

// READ BUFFER of a staged chunk carries no bank: in a banked transfer a chunk of bank n is the
// (n + 1)-th read at its offset.
std::string ReadChunkFault(Transfer transfer, int chunk) {
    const bool banked = transfer == Transfer::Banked;
    const std::uint32_t offset = banked ? static_cast<std::uint32_t>(chunk % 16) * 4096 : static_cast<std::uint32_t>(chunk) * 4096;
    const int first = banked ? chunk / 16 + 1 : 1;
    return "3C0101" + Hex(offset, 6) + "001000:" + std::to_string(first) + "-100000";
}

constexpr const char* kCommitPrefix = "3B0501000000000000";  // WRITE BUFFER without data

int CommitIndex(Transfer transfer, Position position) {
    if (transfer == Transfer::SinglePass) return 1;
    return ChunkIndex(position) / 16 + 1;
}

enum class Fault { FailingWrite, LyingWrite, PartialWrite, FlippedWrite, ShortRead, RefusedCommit, LyingCommit, Vanish, NeverReady };

struct Expected {
    std::string scenario;
    std::uint32_t commits;  // banks (or the one image) the drive really programmed
    bool reachable;         // the drive still answers afterwards, so its revision can be named
};

Expected Plan(Fault fault, Transfer transfer, Position position) {
    const int chunk = ChunkIndex(position);
    const std::uint32_t banksBefore = transfer == Transfer::Banked ? static_cast<std::uint32_t>(chunk / 16) : 0;
    const std::string always = ":1-100000\n";
    switch (fault) {
        case Fault::FailingWrite:
            return {"fail_command = " + WriteChunkPrefix(transfer, chunk) + always, banksBefore, true};
        case Fault::LyingWrite:
            return {"lie_command = " + WriteChunkPrefix(transfer, chunk) + always, banksBefore, true};
        case Fault::PartialWrite:
            return {"partial_command = " + WriteChunkPrefix(transfer, chunk) + always, banksBefore, true};
        case Fault::FlippedWrite:
            return {"flip_command = " + WriteChunkPrefix(transfer, chunk) + always, banksBefore, true};
        case Fault::ShortRead: return {"short_command = " + ReadChunkFault(transfer, chunk) + "\n", banksBefore, true};
        case Fault::Vanish:
            return {"vanish_command = " + WriteChunkPrefix(transfer, chunk) + always, banksBefore, false};
        case Fault::RefusedCommit: {
            const int commit = CommitIndex(transfer, position);
            return {"fail_sense = 03/0C/00\nfail_command = " + std::string(kCommitPrefix) + ":" + std::to_string(commit) +
                        "-100000\n",
                    static_cast<std::uint32_t>(commit - 1), true};
        }
        case Fault::LyingCommit: {
            const int commit = CommitIndex(transfer, position);
            return {"lie_command = " + std::string(kCommitPrefix) + ":" + std::to_string(commit) + "-100000\n",
                    static_cast<std::uint32_t>(commit - 1), true};
        }
        case Fault::NeverReady:
            // The first commit restarts the drive, which then never becomes ready again.
            return {"reboot_seconds = 10000000\n", 1, true};
    }
    return {};
}

const char* Name(Fault fault) {
    switch (fault) {
        case Fault::FailingWrite: return "failing write";
        case Fault::LyingWrite: return "lying write";
        case Fault::PartialWrite: return "partial write";
        case Fault::FlippedWrite: return "bit-flipped write";
        case Fault::ShortRead: return "short read";
        case Fault::RefusedCommit: return "refused commit";
        case Fault::LyingCommit: return "lying commit";
        case Fault::Vanish: return "vanish";
        case Fault::NeverReady: return "never ready";
    }
    return "";
}

// One test per fault kind, each over both transfers and the three positions.
class FaultMatrix : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultMatrix, EndsAsAFailureThatNamesTheDrivesRealRevision) {
    const Fault fault = GetParam();
    for (const Transfer transfer : {Transfer::SinglePass, Transfer::Banked}) {
        for (const Position position : {Position::First, Position::Middle, Position::Last}) {
            // A single pass has one commit, and a drive that never gets ready has no position.
            const bool positional = fault != Fault::NeverReady &&
                                    !(transfer == Transfer::SinglePass &&
                                      (fault == Fault::RefusedCommit || fault == Fault::LyingCommit));
            if (!positional && position != Position::First) continue;
            const Expected expected = Plan(fault, transfer, position);
            SCOPED_TRACE(std::string(Name(fault)) + (transfer == Transfer::Banked ? ", banked" : ", single pass") +
                         ", position " + std::to_string(static_cast<int>(position)) + "\n" + expected.scenario);
            RunHarness run;
            run.Pack(run.StandardManifest(MatrixOptions()));
            // No flash profile is downloaded, so every WRITE BUFFER of the run carries the image.
            run.Machine(RunHarness::ModelDrive(
                'E', "1.05", std::string(transfer == Transfer::Banked ? "transfer_flags = 5\n" : "transfer_flags = 4\n") +
                                 expected.scenario));
            EXPECT_EQ(run.RunProgram({"/S", "/LOG"}), 259) << run.Transcript();
            EXPECT_EQ(run.Drive('E').Record().commits, expected.commits);
            const auto codes = run.Codes();
            ASSERT_FALSE(codes.empty());
            EXPECT_EQ(codes.back(), "TD:E=2") << run.Log();
            const std::string revision = run.Drive('E').Identity().Revision();
            EXPECT_EQ(revision, expected.commits > 0 ? "1.06" : "1.05");
            if (!expected.reachable) continue;
            // The failure line of the run log names the drive with the revision it reports.
            const std::string log = run.Log();
            const std::size_t failure = log.find("TD:E=1,");
            ASSERT_NE(failure, std::string::npos) << log;
            const std::string failed = log.substr(failure, log.find("TD:E=2", failure) - failure);
            EXPECT_NE(failed.find(std::string(kProduct) + "      " + revision), std::string::npos) << failed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix,
                         ::testing::Values(Fault::FailingWrite, Fault::LyingWrite, Fault::PartialWrite,
                                           Fault::FlippedWrite, Fault::ShortRead, Fault::RefusedCommit,
                                           Fault::LyingCommit, Fault::Vanish, Fault::NeverReady),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             std::string name = Name(info.param);
                             std::erase_if(name, [](char c) { return c == ' ' || c == '-'; });
                             return name;
                         });

}  // namespace
}  // namespace e2e
