// The typical interactive run: one matching drive preselected, Update, preparation, the worker,
// the success message; the drive ends on the new firmware and the log tells the whole story.
#include "e2e/run_fixture.h"

namespace e2e {
namespace {

class TypicalRun : public RunTest {};

TEST_F(TypicalRun, UpdatesThePreselectedDriveAndReportsSuccess) {
    // WarnIfNewer, CheckDiscAndTray, ShowSuccessMessage, WarnIfSame, VerifyRevision.
    Pack(StandardManifest(Options({{3, '1'}, {4, '1'}, {13, '1'}, {16, '1'}, {23, '1'}})));
    Machine(ModelDrive('E', "1.05"));

    User().Look([](ui::Form* form) {
        auto* window = dynamic_cast<app::TZerfinMain*>(form);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->cboDrives.Items().size(), 1u);
        EXPECT_EQ(window->cboDrives.ItemIndex(), 0);
        EXPECT_EQ(window->lblUpdateMsg.Caption(), "It will be updated from");
        EXPECT_EQ(window->lblOldFW.Caption(), "1.05");
        EXPECT_EQ(window->lblNewFW.Caption(), "1.06");
        EXPECT_TRUE(window->cmdUpdate.Enabled());
    });
    User().Press("cmdUpdate");
    WaitForCompletion();
    User().Press("OK");  // the success message
    User().Press("cmdClose");

    EXPECT_EQ(RunProgram({"/LOG"}), 0) << Transcript() << Log();

    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Firmware has been updated successfully !");
    EXPECT_EQ(boxes[0].caption, "Information");
    EXPECT_EQ(Drive('E').Identity().Revision(), "1.06");
    const std::vector<std::uint8_t> flash = Drive('E').Flash();
    const std::vector<std::uint8_t> image = FirmwareImage(kImageSize, kVendor, kProduct, "1.06");
    ASSERT_GE(flash.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin())) << "the flash does not hold the image";
    const auto codes = LogCodes();
    EXPECT_EQ(codes.front(), "CHG:E=1");
    EXPECT_NE(std::find(codes.begin(), codes.end(), "ZR=1"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "PP=1"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "TD:DONE"), codes.end());
    EXPECT_NE(Log().find(">>> INFO END [ERRLEVEL=0]<<< "), std::string::npos) << Log();
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The demo's package and machine (scripts/demo.sh) stay a working pair: the sample manifest packs,
// the demo machine loads, and its drive E ends on the new revision while F is left alone.
TEST_F(TypicalRun, DemoPackageUpdatesTheDemoMachine) {
    const std::filesystem::path data = ZERFIN_TEST_DATA_DIR;
    std::filesystem::copy_file(data / "manifests" / "sample.ini", directory_ / "sample.ini");
    WriteImage("firmware-1.06.bin", FirmwareImage(kImageSize, kVendor, kProduct, "1.06", 816));
    pack::Manifest manifest;
    std::string error;
    ASSERT_TRUE(pack::ReadManifest((directory_ / "sample.ini").string(), manifest, error)) << error;
    Pack(manifest);
    sim::ScenarioError scenarioError;
    ASSERT_TRUE(sim::LoadScenario((data / "scenarios" / "demo.ini").string(), machine_, scenarioError))
        << scenarioError.Text();

    WaitForCompletion();
    User().Press("OK");  // the success message
    EXPECT_EQ(RunProgram({"/LOG"}), 0) << Transcript();
    EXPECT_EQ(Drive('E').Identity().Revision(), "1.06");
    EXPECT_EQ(Drive('F').Record().commits, 0u);
    EXPECT_EQ(Boxes().size(), 1u) << Transcript();
}

}  // namespace
}  // namespace e2e
