// The machine is kept up while firmware is written: the power request and the shutdown block
// are taken before the first worker starts, held through every flash programming, and released
// when the last worker has ended; a run that writes nothing takes neither.
#include "e2e/run_fixture.h"
#include "os/update_guard.h"

namespace e2e {
namespace {

class UpdateGuard : public RunTest {};

TEST_F(UpdateGuard, HeldDuringEveryFlashAndReleasedAfterTheUpdate) {
    Pack(StandardManifest(Options({{13, '1'}})));
    Machine(ModelDrive('E', "1.05"));
    bool heldWhileRunning = false;
    User().Press("cmdUpdate");
    WaitForCompletion();
    User().Look([&](ui::Form*) { heldWhileRunning = SimMachine().UpdateGuard().Held(); });
    User().Press("OK");
    User().Press("cmdClose");

    EXPECT_EQ(RunProgram({}), 0) << Transcript();
    const sim::UpdateGuardRecord& guard = SimMachine().UpdateGuard();
    EXPECT_EQ(Drive('E').Identity().Revision(), "1.06");
    EXPECT_EQ(guard.Begins(), 1);
    EXPECT_EQ(guard.Reason(), "Drive firmware update in progress.");
    EXPECT_FALSE(heldWhileRunning) << "still held when the success message showed";
    EXPECT_FALSE(guard.Held());
    EXPECT_GE(guard.FlashesWhileHeld(), 1u);
    EXPECT_TRUE(guard.HeldDuringEveryFlash());
    EXPECT_NE(SimMachine().Report().find("held_during_every_flash = yes"), std::string::npos);
}

TEST_F(UpdateGuard, NotTakenWhenNothingIsWritten) {
    Pack(StandardManifest(Options({})));
    Machine(ModelDrive('E', "1.05"));
    User().Press("cmdClose");

    EXPECT_EQ(RunProgram({}), 0) << Transcript();
    EXPECT_EQ(SimMachine().UpdateGuard().Begins(), 0);
    EXPECT_EQ(Drive('E').Identity().Revision(), "1.05");
}

}  // namespace
}  // namespace e2e
