// The edition table: its own invariants, and the exit codes callers rely on, written as the
// numbers installers and OEM scripts compare with.
#include <gtest/gtest.h>

#include <set>

#include "common/editions.h"

namespace common {
namespace {

// Edition numbers that have rows of their own. 4, 12 and 13 are absent, and the first test probes
// them as unlisted numbers.
constexpr int kListedEditions[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 14, 15};

// Collecting row addresses in a set proves that each listed number maps to a distinct row, because
// insert's second member is false when the pointer was already seen.
TEST(EditionTableTest, EveryListedEditionHasItsOwnRowAndOthersTheDefault) {
    std::set<const Edition*> rows;
    for (int number : kListedEditions) {
        const Edition& edition = EditionOf(number);
        EXPECT_EQ(edition.number, number);
        EXPECT_TRUE(rows.insert(&edition).second) << number;
    }
    // Unlisted numbers, including a negative one and 127, all fall back to the default row. That
    // row is numbered -1, has start code 0 and has every kind set to None.
    for (int number : {-1, 4, 12, 13, 16, 127}) {
        const Edition& edition = EditionOf(number);
        EXPECT_EQ(edition.number, -1) << number;
        EXPECT_EQ(edition.startCode, 0);
        EXPECT_EQ(edition.notice, NoticeKind::None);
        EXPECT_EQ(edition.preparation, PreparationKind::None);
        EXPECT_EQ(edition.completion, CompletionKind::None);
        EXPECT_EQ(edition.noMatch, NoMatchKind::None);
    }
}

// Editions that are not web-silent must keep webMessages off. Web-silent ones must give explicit
// failure and no-match codes rather than kKeepExitCode, and must have no no-match kind, since they
// show nothing.
TEST(EditionTableTest, WebSilentEditionsReportEveryOutcomeByCode) {
    for (int number : kListedEditions) {
        const Edition& edition = EditionOf(number);
        if (!edition.webSilent) {
            EXPECT_FALSE(edition.webMessages) << number;
            continue;
        }
        EXPECT_NE(edition.failureCode, kKeepExitCode) << number;
        EXPECT_NE(edition.noMatchCode, kKeepExitCode) << number;
        EXPECT_EQ(edition.noMatch, NoMatchKind::None) << number;
    }
}

// One row of expected exit codes per edition. The table below fills it with designated
// initializers, so each number is tied to a field by name rather than by position.
struct CodeCase {
    int edition;
    std::int32_t start;
    std::int32_t noMatch;
    std::int32_t noDriveChosen;
    std::int32_t sameRevision;
    std::int32_t newerDrive;
    std::int32_t failure;
    bool restartRequired;
};

// Only editions 0, 8, 10, 14 and 15 are pinned here. Editions 8 and 10 start with 259, the same
// value as exit_code::kNotDone checked below, and only those two expect the restart-required code.
TEST(EditionTableTest, ExitCodesAreTheOnesCallersRelyOn) {
    const CodeCase cases[] = {
        {.edition = 0, .start = 0, .noMatch = -1, .noDriveChosen = 0, .sameRevision = 1638, .newerDrive = -1,
         .failure = -1, .restartRequired = false},
        {.edition = 8, .start = 259, .noMatch = 258, .noDriveChosen = 0, .sameRevision = 1638, .newerDrive = 1638,
         .failure = -1, .restartRequired = true},
        {.edition = 10, .start = 259, .noMatch = -1, .noDriveChosen = 0, .sameRevision = 259, .newerDrive = -1,
         .failure = -1, .restartRequired = true},
        {.edition = 14, .start = 3, .noMatch = 2, .noDriveChosen = 2, .sameRevision = 2, .newerDrive = -1,
         .failure = 1, .restartRequired = false},
        {.edition = 15, .start = 3, .noMatch = 2, .noDriveChosen = 2, .sameRevision = 2, .newerDrive = -1,
         .failure = 1, .restartRequired = false},
    };
    // Every expectation streams the edition number, so a failure names the row it came from.
    for (const CodeCase& c : cases) {
        const Edition& edition = EditionOf(c.edition);
        EXPECT_EQ(edition.startCode, c.start) << c.edition;
        EXPECT_EQ(edition.noMatchCode, c.noMatch) << c.edition;
        EXPECT_EQ(edition.noDriveChosenCode, c.noDriveChosen) << c.edition;
        EXPECT_EQ(edition.sameRevisionCode, c.sameRevision) << c.edition;
        EXPECT_EQ(edition.newerDriveCode, c.newerDrive) << c.edition;
        EXPECT_EQ(edition.failureCode, c.failure) << c.edition;
        // restartRequiredCode is compared with a bool, so only whether it is set is pinned here.
        EXPECT_EQ(edition.restartRequiredCode, c.restartRequired) << c.edition;
    }
    // Pins the named constants to their literal numbers, so renumbering a constant fails here even
    // though the table rows would still match it.
    EXPECT_EQ(exit_code::kNotDone, 259);
    EXPECT_EQ(exit_code::kRestartRequired, 3010);
    EXPECT_EQ(exit_code::kInstallerDiscPresent, 359);
    EXPECT_EQ(exit_code::kInstallerTrayOpen, 459);
}

}  // namespace
}  // namespace common
