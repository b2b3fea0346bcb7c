// The two text comparisons of the matching rules: the fixed collation order (the simulated
// machine's and POSIX's), the collation of the running system, and the ordinal order; and the
// comparison of a drive's revision with a slot's new revision.
#include <gtest/gtest.h>

#include <string>

#include "drives/revision_compare.h"
#include "drives/rule_text.h"
#include "os/collation.h"

namespace drives {
namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(FixedCollationTest, OrdersByClassThenLetterThenCase) {
    const os::FixedCollation collation;
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"", "", 0},          {"", "\x01", -1},     {"ZR15", "ZR15", 0},   {"a", "A", -1},
        {"A", "b", -1},       {"b", "A", 1},        {"zerfin", "ZERFIN", -1},
        {"-", "0", -1},       {"9", "A", -1},       {" ", "!", -1},        {"\x1F", " ", -1},
        {"Z", "\x80", -1},    {"ZR1", "ZR15", -1},  {"ZR15", "ZR1", 1},   {"xy05", "XY09", -1},
        {"XY0A", "XY09", 1},  {"ZRa", "ZRA", -1},   {"ZRA5", "ZR16", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(collation.Compare(c.a, c.b)), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(Sign(collation.Compare(c.b, c.a)), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

// Whatever the user's locale, the system's collation is case-sensitive, puts the empty text first
// and keeps different letters apart.
TEST(SystemCollationTest, AnswersTheSignsEveryLocaleAgreesOn) {
    const os::Collation& collation = os::SystemCollation();
    EXPECT_EQ(Sign(collation.Compare("DVD-RW ZR-2000  ", "DVD-RW ZR-2000  ")), 0);
    EXPECT_NE(Sign(collation.Compare("ZERFIN  ", "zerfin  ")), 0);
    EXPECT_EQ(Sign(collation.Compare("", "A")), -1);
    EXPECT_EQ(Sign(collation.Compare("A", "")), 1);
    EXPECT_EQ(Sign(collation.Compare("A", "B")), -1);
    EXPECT_EQ(Sign(collation.Compare("5", "4")), 1);
}

TEST(RuleTextTest, OrdinalComparisonIsUnsignedBytesWithTheShorterFirst) {
    using rule_text::OrdinalCompare;
    EXPECT_EQ(OrdinalCompare("XY0A", "XY09"), 1);  // 'A' (0x41) is above '9' (0x39)
    EXPECT_EQ(OrdinalCompare("xy05", "XY09"), 1);  // lower case is above every capital
    EXPECT_EQ(OrdinalCompare("ZR1", "ZR15"), -1);
    EXPECT_EQ(OrdinalCompare("\x80", "\x7F"), 1);
    EXPECT_EQ(OrdinalCompare("EXT", "EXT"), 0);
}

TEST(RuleTextTest, PositionsBeyondTheEndAreEmpty) {
    using rule_text::CharAt;
    using rule_text::Range;
    EXPECT_EQ(CharAt("ZR15", 1), "Z");
    EXPECT_EQ(CharAt("ZR15", 4), "5");
    EXPECT_EQ(CharAt("ZR15", 5), "");
    EXPECT_EQ(CharAt("", 1), "");
    EXPECT_EQ(Range("ZR15", 3, 4), "15");
    EXPECT_EQ(Range("ZR1", 3, 4), "1");
    EXPECT_EQ(Range("ZR", 3, 4), "");
    EXPECT_EQ(rule_text::Trim(" \t ZR15 \0"), "ZR15");
    const char field[8] = {'Z', 'R', '1', '5', '-', 'S', '1', 'X'};
    EXPECT_EQ(rule_text::Field(field, sizeof field, 4), "ZR15");
    EXPECT_EQ(rule_text::Field(field, sizeof field, 7), "ZR15-S1");
    const char shortField[8] = {'Z', 'R', '\0'};
    EXPECT_EQ(rule_text::Field(shortField, sizeof shortField, 4), "ZR");
}

struct RevisionCase {
    const char* drive;
    const char* next;
    bool structured;
    bool extended;
    bool newer;
    bool same;
};

TEST(RevisionCompareTest, StructuredAndWholeTextComparisons) {
    const os::FixedCollation collation;
    const RevisionCase cases[] = {
        // Structured: line, variant, step.
        {"ZR15", "ZR15", true, false, false, true},
        {"ZR16", "ZR15", true, false, true, false},
        {"ZR14", "ZR15", true, false, false, false},
        {"AB99", "ZR15", true, false, false, false},  // another line: offered without a flag
        {"ZS00", "ZR15", true, false, false, false},
        {"ZRT5", "ZR16", true, false, false, false},  // 'T' in the third character
        {"ZR16", "ZRt5", true, false, false, false},  // 't' counts as 'T'
        {"ZRV9", "ZR10", true, false, false, false},
        {"ZRA5", "ZR16", true, false, true, false},   // variants compared with their step
        {"ZR16", "ZRA5", true, false, false, false},
        {"ZRa5", "ZRA5", true, false, false, false},  // collating: lower case sorts first
        {"ZR1", "ZR15", true, false, false, false},   // a missing step sorts below every character
        // Seven-character revisions: the sixth character decides, the fifth is never looked at.
        {"ZR15-C3", "ZR15-B3", true, true, true, false},
        {"ZR15-A3", "ZR15-B3", true, true, false, false},
        {"ZR15-B1", "ZR15-B3", true, true, false, true},
        {"ZR15xB3", "ZR15-B3", true, true, false, true},
        {"ZR15-C3", "ZR15-B3", true, false, false, true},  // not in extended mode: step only
        {"ZR15", "ZR15-B3", true, true, false, true},       // too short for the sixth character
        // The probe went unanswered: whole texts.
        {"ZR16", "ZR15", false, false, true, false},
        {"ZR15", "ZR15", false, false, false, true},
        {"AB99", "ZR15", false, false, false, false},
        {"ZS00", "ZR15", false, false, true, false},
        {"ZRT5", "ZR16", false, false, true, false},
    };
    for (const RevisionCase& c : cases) {
        const RevisionVerdict verdict = CompareRevisions(c.drive, c.next, c.structured, c.extended, collation);
        EXPECT_EQ(verdict.driveNewer, c.newer) << c.drive << " vs " << c.next << (c.structured ? " structured" : " plain");
        EXPECT_EQ(verdict.sameRevision, c.same) << c.drive << " vs " << c.next << (c.structured ? " structured" : " plain");
    }
}

}  // namespace
}  // namespace drives
