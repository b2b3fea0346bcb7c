// The drive list of the main window on the headless back-end: the line formats, the selection
// rule, the three cases of a selection change with their log codes, colours and labels, and the
// matched-drive count; against simulated drives on the storage stack, and against records of the
// two other back-ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/drive_list_view.h"
#include "common/run_log.h"
#include "drives/drive_list.h"
#include "tests/support/drives_fixture.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"

namespace drives::testing {
namespace {

// The drives of a back-end that is not the storage stack, as plain records: what the list and
// the rules read of the kernel-driver and port back-ends.
enum class BackendKind { MtkDriver, SerialDriver };

// Serves a fixed vector of records. Its entries depend on the kind: for the kernel driver an entry
// is port * 2 + target, for the port back-end it is the record's position. The list's selections
// are recorded in `selected`.
class RecordBackend final : public UpdateBackend {
public:
    RecordBackend(BackendKind kind, std::vector<atapi::DriveInfo> records, std::vector<std::uint16_t> portBases = {})
        : kind_(kind), records_(std::move(records)), portBases_(std::move(portBases)) {}

    // The properties of the back-end the records stand for.
    const BackendTraits& Traits() const override {
        // Both kinds report progress and write the selected drive; only the port kind has long
        // revisions, lines that show the port, and abnormal units written.
        static constexpr BackendTraits kKernelDriver{.reportsProgress = true, .writesSelectedDrive = true};
        static constexpr BackendTraits kPort{.reportsProgress = true,
                                            .writesSelectedDrive = true,
                                            .longRevisions = true,
                                            .linesShowPort = true,
                                            .writesAbnormalUnits = true};
        return kind_ == BackendKind::MtkDriver ? kKernelDriver : kPort;
    }
    int DriveCount() override { return static_cast<int>(records_.size()); }
    // `at` throws std::out_of_range for a position outside the records.
    atapi::DriveInfo* DriveByOrdinal(int n) override { return &records_.at(static_cast<std::size_t>(n)); }
    // Worked example from the kernel-driver test: port 1, target 1 gives 3; port 0, target 0 gives
    // 0; port 1, target 0 gives 2. This is the driveMap {3, 0, 2} that the test expects.
    std::uint32_t EntryOf(int n, const atapi::DriveInfo& drive) override {
        return kind_ == BackendKind::MtkDriver ? static_cast<std::uint32_t>(drive.port * 2 + drive.target)
                                               : static_cast<std::uint32_t>(n);
    }
    // Linear search through the same EntryOf mapping; returns nullptr when no record has the
    // entry.
    atapi::DriveInfo* DriveByEntry(std::uint32_t entry) override {
        for (std::size_t n = 0; n < records_.size(); ++n)
            if (EntryOf(static_cast<int>(n), records_[n]) == entry) return &records_[n];
        return nullptr;
    }
    atapi::DriveInfo* SelectEntry(std::uint32_t entry) override {
        // Every entry is recorded in call order, even one that matches no record.
        selected.push_back(entry);
        return DriveByEntry(entry);
    }
    // Port bases are given per position and looked up with `at`, so the port kind needs one base
    // per record.
    std::uint16_t PortBase(int n) override { return portBases_.at(static_cast<std::size_t>(n)); }
    // The list never starts an update.
    const atapi::DriveInfo* UpdateTarget(const atapi::AtapiDevice*) override { return nullptr; }
    void StartUpdate(atapi::AtapiDevice*, const atapi::_STRUCT_THREAD_PARAMETER&, atapi::UpdateProgress&,
                     atapi::ParserContext) override {}
    bool CollectOutcome(atapi::AtapiDevice*, std::string&) override { return false; }
    // Fixed detail with code 1, since no update ever runs here.
    UpdateResultDetail ResultDetail(const atapi::AtapiDevice*) const override { return {.code = 1, .text = "not written"}; }
    void Reidentify(bool, std::optional<std::uint32_t>) override {}

    std::vector<std::uint32_t> selected;

private:
    BackendKind kind_;
    std::vector<atapi::DriveInfo> records_;
    std::vector<std::uint16_t> portBases_;
};

// `identity` is padded to its 24 characters, as the back-ends keep it.
atapi::DriveInfo DriveRecord(const char* identity, const char* revision, const char* root, int port, int target, int lun) {
    atapi::DriveInfo drive;
    // Pads the identity to 24 characters; snprintf cuts anything longer down to the buffer size.
    std::snprintf(drive.identity, sizeof drive.identity, "%-24s", identity);
    // The vendor is the first 8 characters of the padded identity and the product the next 16, so
    // "ZERFIN  DVD-RW ZR-2000" gives the vendor "ZERFIN  " and the product "DVD-RW ZR-2000  ".
    std::snprintf(drive.vendor, sizeof drive.vendor, "%.8s", drive.identity);
    std::snprintf(drive.product, sizeof drive.product, "%.16s", drive.identity + 8);
    std::snprintf(drive.revision, sizeof drive.revision, "%s", revision);
    std::snprintf(drive.rootPath, sizeof drive.rootPath, "%s", root);
    drive.port = static_cast<std::int16_t>(port);
    drive.target = static_cast<std::int16_t>(target);
    drive.lun = static_cast<std::int16_t>(lun);
    // Every record is marked present, so the list shows it.
    drive.present = true;
    return drive;
}

class DriveListTest : public DrivesTest {
protected:
    DriveListTest() {
        // Fixed bounds for the status label, so the test of the labels' layout has a known start.
        lblUpdateMsg.SetBounds({11, 56, 0, 0});
        lblUpdateMsg.SetCaption("it will be updated from");
        options.LogEnabled = true;
        // The log is opened and "START" written before any test code runs, so LogCodes can find
        // where the test's own lines begin.
        log.OpenLog();
        log.LogLine("START");
    }

    // The list over the storage stack's drives.
    void StartList() {
        // The list reads the backend and the rules, so both must exist before it is built.
        Start();
        list = std::make_unique<DriveList>(*backend, *rules, options, log);
        view = std::make_unique<app::DriveListView>(*list, Controls());
    }

    // The list over another back-end's records.
    void StartList(UpdateBackend& other) {
        // Rules over the record back-end share the fixture's block, options, collation and clock,
        // so SetRule and SetSlot apply to them too.
        otherRules = std::make_unique<MatchingRules>(other, block.block(), options, collation, machine.clock());
        list = std::make_unique<DriveList>(other, *otherRules, options, log);
        view = std::make_unique<app::DriveListView>(*list, Controls());
    }

    // The main window's controls the list is shown in.
    app::DriveListControls Controls() { return {cboDrives, lblUpdateMsg, lblOldFW, lblTo, lblNewFW, cmdUpdate}; }

    // The run log's lines after "START" (the simulated files write line ends as CR LF, as the
    // text mode of Windows does).
    std::vector<std::string> LogCodes() {
        // Every line ends in " \r\n". "START \r\n" is 8 characters long and each later line end is
        // 3. For example, "START \r\nCHG:E=1 \r\n" gives {"CHG:E=1"}. If "START" is missing,
        // scanning begins at the end and the result is empty.
        const std::string text = machine.Files().Text("log.txt");
        std::vector<std::string> codes;
        std::size_t at = text.find("START \r\n");
        at = at == std::string::npos ? text.size() : at + 8;
        while (at < text.size()) {
            const std::size_t end = text.find(" \r\n", at);
            codes.push_back(text.substr(at, end - at));
            at = end + 3;
        }
        return codes;
    }

    void ExpectRevisionLabelsShown(bool shown) {
        EXPECT_EQ(lblOldFW.Visible(), shown);
        EXPECT_EQ(lblTo.Visible(), shown);
        EXPECT_EQ(lblNewFW.Visible(), shown);
    }

    // The UI back-end shares the simulated clock with the drives.
    ui::headless::HeadlessBackend ui{machine.clock()};
    ui::Form mainWindow{ui, "TZerfinMain", "ZerfinMain"};
    ui::ComboBox cboDrives{mainWindow, "cboDrives"};
    ui::Label lblUpdateMsg{mainWindow, "lblUpdateMsg"};
    ui::Label lblOldFW{mainWindow, "lblOldFW"};
    ui::Label lblTo{mainWindow, "lblTo"};
    ui::Label lblNewFW{mainWindow, "lblNewFW"};
    ui::Button cmdUpdate{mainWindow, "cmdUpdate"};
    // A fixed time stamp keeps the log text the same on every run.
    common::RunLog log{machine.Files(), options, [] { return std::string("01/02/26 10:00:00"); }};
    std::unique_ptr<MatchingRules> otherRules;
    std::unique_ptr<DriveList> list;
    std::unique_ptr<app::DriveListView> view;
};

// A line holds port-path-target-lun, drive letter, the padded vendor and product, and the
// revision; in edition 2 the address prefix is dropped.
TEST_F(DriveListTest, LinesShowAddressLetterIdentityAndRevision) {
    AddDrive(Drive("ZR14"), {.portNumber = 1, .pathId = 0, .targetId = 0, .lun = 0});
    AddDrive(Drive("ZR15", "COMBO CX-8"), {.portNumber = 1, .pathId = 0, .targetId = 1, .lun = 0});
    StartList();
    view->BuildDriveList();

    const std::vector<std::string> lines = {" 1-0-0-0 D:ZERFIN  DVD-RW ZR-2000   ZR14",
                                            " 1-0-1-0 E:ZERFIN  COMBO CX-8       ZR15"};
    EXPECT_EQ(cboDrives.Items(), lines);
    EXPECT_EQ(list->detectedDrivesText(), lines[0] + "\n" + lines[1] + "\n");
    EXPECT_EQ(list->driveMap(), (std::vector<std::uint32_t>{0, 1}));

    options.Edition = 2;
    view->BuildDriveList();
    EXPECT_EQ(cboDrives.Items(), (std::vector<std::string>{"D:ZERFIN  DVD-RW ZR-2000   ZR14",
                                                           "E:ZERFIN  COMBO CX-8       ZR15"}));
}

// The rule ZR00 to ZR99 matches ZR14 and ZR15 but not AB01, and the later of the two matches is
// selected.
TEST_F(DriveListTest, LastPresentUpdatableDriveIsSelected) {
    AddDrive(Drive("ZR14"));
    AddDrive(Drive("ZR15"));
    AddDrive(Drive("AB01"));
    SetRule(1, 0, {.low = "ZR00", .high = "ZR99"});
    SetSlot(1, 'B', 'B', "ZR16");
    StartList();
    view->BuildDriveList();
    EXPECT_EQ(cboDrives.ItemIndex(), 1) << "the last of the two updatable drives";

    view->cboDrivesChange();
    EXPECT_TRUE(cmdUpdate.Enabled());
    EXPECT_EQ(lblUpdateMsg.Caption(), "It will be updated from");
    EXPECT_EQ(lblUpdateMsg.GetFont().color, ui::kBlack);
    EXPECT_EQ(lblTo.GetFont().color, ui::kBlack);
    ExpectRevisionLabelsShown(true);
    EXPECT_EQ(lblOldFW.Caption(), "ZR15");
    EXPECT_EQ(lblNewFW.Caption(), "ZR16");
    EXPECT_EQ(device->CurrentIndex(), 1) << "the selected drive is open for commands";
    // The labels in a row 10 pixels apart, centred on the status text.
    EXPECT_EQ(lblOldFW.Left(), lblUpdateMsg.Left() + lblUpdateMsg.Width() + 10);
    EXPECT_EQ(lblTo.Left(), lblOldFW.Left() + lblOldFW.Width() + 10);
    EXPECT_EQ(lblNewFW.Left(), lblTo.Left() + lblTo.Width() + 10);
    // Integer halves: the label is centred vertically on the status text, and odd heights round
    // down.
    EXPECT_EQ(lblTo.Top(), lblUpdateMsg.Top() + lblUpdateMsg.Height() / 2 - lblTo.Height() / 2);
    EXPECT_EQ(LogCodes(), (std::vector<std::string>{"CHG:E=1"}));
}

TEST_F(DriveListTest, NoUpdatableDriveLeavesLineZeroAndRefuses) {
    AddDrive(Drive("ZR14"));
    AddDrive(Drive("ZR15"));
    SetRule(1, 0, {.low = "AA00", .high = "AA99"});
    options.Language = 2;
    StartList();
    view->BuildDriveList();
    EXPECT_EQ(cboDrives.ItemIndex(), 0);
    EXPECT_EQ(list->MatchedDriveCount(), 0);
    EXPECT_FALSE(list->BackendHasNoDrive());

    view->cboDrivesChange();
    EXPECT_FALSE(cmdUpdate.Enabled());
    ExpectRevisionLabelsShown(false);
    EXPECT_EQ(lblUpdateMsg.Caption(), "このドライブをアップデートすることができません。");
    EXPECT_EQ(lblUpdateMsg.GetFont().color, ui::kMaroon);
    EXPECT_EQ(LogCodes(), (std::vector<std::string>{"CHG:E=0"}));
}

// Equal revisions: refused when RefuseSameVersion is set, which also logs CHG:EQ=1, and refused in
// edition 5 even without it. Newer revisions: refused in edition 3 only with WarnIfNewer set,
// offered in edition 0 even with it. Older revisions are offered in every case.
TEST_F(DriveListTest, SelectionChangeCases) {
    struct Case {
        const char* name;
        const char* revision;
        int edition;
        bool refuseSame;
        bool warnIfNewer;
        bool offered;
        std::vector<std::string> codes;
    };
    const char* latest = "This drive already has the latest firmware and does not need to be updated.";
    const Case cases[] = {
        {"same, refused", "ZR16", 0, true, false, false, {"CHG:E=1", "CHG:EQ=1"}},
        {"same, offered", "ZR16", 0, false, false, true, {"CHG:E=1"}},
        {"same in edition 5", "ZR16", 5, false, false, false, {"CHG:E=1"}},
        {"newer with warning in edition 3", "ZR17", 3, false, true, false, {"CHG:E=1"}},
        {"newer without warning in edition 3", "ZR17", 3, false, false, true, {"CHG:E=1"}},
        {"newer with warning in edition 0", "ZR17", 0, false, true, true, {"CHG:E=1"}},
        {"older in edition 3", "ZR15", 3, true, true, true, {"CHG:E=1"}},
    };
    for (const Case& c : cases) AddDrive(Drive(c.revision));
    SetRule(1, 0, {});
    SetSlot(1, 'B', 'B', "ZR16");
    StartList();

    for (int line = 0; line < static_cast<int>(std::size(cases)); ++line) {
        const Case& c = cases[line];
        options.Edition = static_cast<std::int8_t>(c.edition);
        options.RefuseSameVersion = c.refuseSame;
        options.WarnIfNewer = c.warnIfNewer;
        view->BuildDriveList();
        // Snapshot of the log before this change, so each case compares only the codes its own
        // change added.
        const std::vector<std::string> before = LogCodes();
        ASSERT_TRUE(cboDrives.SelectByUser(line)) << c.name;
        view->cboDrivesChange();
        EXPECT_EQ(cmdUpdate.Enabled(), c.offered) << c.name;
        ExpectRevisionLabelsShown(c.offered);
        EXPECT_EQ(lblUpdateMsg.Caption(), c.offered ? "It will be updated from" : latest) << c.name;
        EXPECT_EQ(lblUpdateMsg.GetFont().color, c.offered ? ui::kBlack : ui::kMaroon) << c.name;
        const std::vector<std::string> after = LogCodes();
        EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end()), c.codes)
            << c.name;
    }
}

TEST_F(DriveListTest, SelectionChangeRechecksTheFamilyRule) {
    // The drive's vendor revision goes unanswered during the matching and is answered at the
    // selection: its family letter 'S' then bars it from a slot without family.
    sim::DriveConfig drive = Drive("ZR15", "DVD-RW ZR-2000", "ZR15S01");
    // Only the first 0xF3 fails, which falls in the matching pass, so the selection change asks
    // again and gets the letter.
    drive.faults.failCommands.push_back({.prefix = {0xF3}, .first = 1, .last = 1});
    AddDrive(drive);
    SetRule(1, 0, {});
    SetSlot(1, 'B', 'B', "ZR16");
    StartList();
    view->BuildDriveList();
    EXPECT_EQ(list->MatchedDriveCount(), 1);

    view->cboDrivesChange();
    EXPECT_FALSE(Record(0).updatable);
    EXPECT_FALSE(cmdUpdate.Enabled());
    EXPECT_EQ(lblUpdateMsg.Caption(), "This drive is not allowed to be updated.");
    // The recheck also lowers the matched count from 1 to 0.
    EXPECT_EQ(list->MatchedDriveCount(), 0);
    EXPECT_EQ(LogCodes(), (std::vector<std::string>{"CHG:E=0"}));
}

// With ExtendedRevisions, only the old revision label shows, cut to its first four characters
// ("ZR15-A1" becomes "ZR15"). The new label is hidden but still holds the first four characters of
// "ZR15-B1". Language 1 picks the Chinese text.
TEST_F(DriveListTest, ExtendedRevisionsShowOnlyTheOldRevision) {
    AddDrive(Drive("ZR15", "DVD-RW ZR-2000", "ZR15-A1"));
    SetRule(1, 0, {.low = "ZR15-A0", .high = "ZR15-A9"});
    SetSlot(1, 'B', 'B', "ZR15-B1");
    options.ExtendedRevisions = true;
    options.Language = 1;
    StartList();
    view->BuildDriveList();
    view->cboDrivesChange();
    EXPECT_TRUE(cmdUpdate.Enabled());
    EXPECT_EQ(lblUpdateMsg.Caption(), "光碟機韌體將被更新 , 從");
    EXPECT_TRUE(lblOldFW.Visible());
    EXPECT_EQ(lblOldFW.Caption(), "ZR15");
    EXPECT_FALSE(lblTo.Visible());
    EXPECT_FALSE(lblNewFW.Visible());
    EXPECT_EQ(lblNewFW.Caption(), "ZR15") << "the first four characters of the new revision";
}

// With ListUpdatableOnly and no match, the list is empty and no line is selected (index -1).
TEST_F(DriveListTest, ListOfUpdatableDrivesOnlyCanBeEmpty) {
    AddDrive(Drive("ZR14"));
    SetRule(1, 0, {.low = "AA00", .high = "AA99"});
    options.ListUpdatableOnly = true;
    StartList();
    view->BuildDriveList();
    EXPECT_TRUE(cboDrives.Items().empty());
    EXPECT_EQ(cboDrives.ItemIndex(), -1);
    EXPECT_EQ(list->detectedDrivesText(), "");
    EXPECT_TRUE(list->driveMap().empty());

    // A change with no line selected writes nothing to the log.
    view->cboDrivesChange();
    EXPECT_TRUE(LogCodes().empty()) << "no drive, nothing happens";
}

// Unlike a list where drives exist but none matches, a machine without drives reports
// BackendHasNoDrive and selects nothing.
TEST_F(DriveListTest, MachineWithoutDrivesHasNoDriveAtAll) {
    StartList();
    view->BuildDriveList();
    EXPECT_TRUE(list->BackendHasNoDrive());
    EXPECT_EQ(list->MatchedDriveCount(), 0);
    EXPECT_EQ(cboDrives.ItemIndex(), -1);
}

// Port lines begin with the port base in four hex digits, then B0 for lun 1 and A0 for lun 0; the
// identity is cut, so the long tail ends after "and ". No record matches AA00 to AA99, yet the
// abnormal device counts as matched and is selected. Its entry, 2, is its position in the list.
TEST_F(DriveListTest, PortBackEndListsPortBaseAndDriveSelect) {
    RecordBackend port(BackendKind::SerialDriver,
                       {DriveRecord("ZERFIN  DVD-RW ZR-2000  and a long tail", "ZR15", "", 0, 0, 1),
                        DriveRecord("ZERFIN  DVD-RW ZR-2000", "ZR15", "", 0, 0, 0),
                        DriveRecord("ZERFIN  Abnormal device", "????", "", 0, 0, 0)},
                       {0x1F0, 0x170, 0x1E8});
    SetRule(1, 0, {.low = "AA00", .high = "AA99"});
    StartList(port);
    view->BuildDriveList();
    EXPECT_EQ(cboDrives.Items(), (std::vector<std::string>{"[01F0/B0] ZERFIN  DVD-RW ZR-2000  and ",
                                                           "[0170/A0] ZERFIN  DVD-RW ZR-2000  ",
                                                           "[01E8/A0] ZERFIN  Abnormal device "}));
    EXPECT_EQ(list->driveMap(), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(cboDrives.ItemIndex(), 2) << "the abnormal device is offered without any comparison";
    EXPECT_EQ(list->MatchedDriveCount(), 1);
    view->cboDrivesChange();
    EXPECT_EQ(port.selected, (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(cmdUpdate.Enabled());
}

TEST_F(DriveListTest, KernelDriverBackEndStoresPositionsAndComparesWholeRevisions) {
    // ZS00 matches slot 2 by vendor and product (slotIndex 1), because rule 1's bus type cannot be
    // met off the storage stack. ZR15 at entry 2 is the last updatable drive and is selected. The
    // abnormal record at entry 0 is not updatable here.
    RecordBackend mtk(BackendKind::MtkDriver, {DriveRecord("ZERFIN  DVD-RW ZR-2000", "ZS00", "0:\\", 1, 1, 0),
                                               DriveRecord("ZERFIN  Abnormal device", "ZR15", "0:\\", 0, 0, 0),
                                               DriveRecord("ZERFIN  DVD-RW ZR-2000", "ZR15", "0:\\", 1, 0, 0)});
    options.ImageCount = 2;
    // No bus type can be read off the storage stack, so this rule fails.
    SetRule(1, 0, {.low = "ZR00", .high = "ZR99", .extra = "INT"});  // no bus type off the storage stack
    SetRule(2, 0, {.vendor = "ZERFIN  ", .product = "DVD-RW ZR-2000  "});
    // The loader tag cannot be read on this back-end, so the rule passes.
    SetSlot(2, 'P', 'B', "ZR16");  // the loader tag cannot be read here: the rule passes
    options.ExtendedRevisions = true;
    options.WarnIfNewer = true;
    StartList(mtk);
    view->BuildDriveList();

    EXPECT_EQ(cboDrives.Items()[0], " 1-0-1-0  :ZERFIN  DVD-RW ZR-2000   ZS00") << "no drive letter: a blank";
    EXPECT_EQ(list->driveMap(), (std::vector<std::uint32_t>{3, 0, 2}));
    EXPECT_EQ(cboDrives.ItemIndex(), 2);
    EXPECT_FALSE(mtk.DriveByEntry(0)->updatable) << "no abnormal rule off the port back-end";
    const atapi::DriveInfo& newer = *mtk.DriveByEntry(3);
    EXPECT_TRUE(newer.updatable);
    EXPECT_EQ(newer.slotIndex, 1);
    // "ZS00" compared as a whole text with "ZR16" is larger, which sets driveNewer and, with
    // WarnIfNewer, a downgrade warning of 1.
    EXPECT_TRUE(newer.driveNewer) << "no probe: 'ZS00' is above 'ZR16' as a whole text";
    EXPECT_EQ(newer.downgradeWarning, 1);

    view->cboDrivesChange();
    EXPECT_EQ(mtk.selected, (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(lblTo.Visible()) << "the kernel driver keeps four-character revisions";
    EXPECT_EQ(lblNewFW.Caption(), "ZR16");
}

}  // namespace
}  // namespace drives::testing
