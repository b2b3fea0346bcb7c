// The simulated machine's services and directories: what a scenario sets up, and the answers a
// program gets when it installs, starts, stops and removes services or makes directories.

#include <gtest/gtest.h>

#include "sim/scenario.h"

namespace {

// Loads from memory, with test.ini as the name errors report.
bool Load(const std::string& text, sim::Machine& machine, sim::ScenarioError& error) {
    return sim::LoadScenarioText(text, "test.ini", "", machine, error);
}

TEST(SimServices, ScenarioServicesAndTheProgramsChanges) {
    sim::Machine machine;
    sim::ScenarioError error;
    ASSERT_TRUE(Load(R"([service PortIo]
binary = System32\Drivers\portio.sys
type = 1
start = 3
state = running
[service Flasher]
start_fails = yes
)",
                     machine, error))
        << error.Text();
    os::Services& services = machine.Services();
    os::ServiceState state{};
    ASSERT_TRUE(services.Query("portio", state));  // names compare without case
    EXPECT_EQ(state, os::ServiceState::Running);

    std::uint32_t code = 0;
    // Starting a service that is already running fails, with kErrorServiceAlreadyRunning in code.
    EXPECT_FALSE(services.Run("PortIo", code));
    EXPECT_EQ(code, os::kErrorServiceAlreadyRunning);
    EXPECT_TRUE(services.Stop("PortIo", code));
    // A second stop finds the service stopped and fails with kErrorServiceNotActive.
    EXPECT_FALSE(services.Stop("PortIo", code));
    EXPECT_EQ(code, os::kErrorServiceNotActive);
    // start_fails = yes makes Run fail and leaves the service Stopped.
    EXPECT_FALSE(services.Run("Flasher", code));  // the driver does not load
    EXPECT_TRUE(services.Query("Flasher", state));
    EXPECT_EQ(state, os::ServiceState::Stopped);

    // Designated initializers leave the other fields at their defaults. A service of that name
    // already exists, so Install fails with kErrorServiceExists.
    os::ServiceConfig config{.name = "PortIo", .binaryPath = "x.sys"};
    EXPECT_FALSE(services.Install(config, code));
    EXPECT_EQ(code, os::kErrorServiceExists);
    EXPECT_TRUE(services.Remove("PortIo", code));
    EXPECT_FALSE(services.Find("PortIo", config));
    // Once the service is removed, Find no longer sees it and a second Remove fails with
    // kErrorServiceDoesNotExist.
    EXPECT_FALSE(services.Remove("PortIo", code));
    EXPECT_EQ(code, os::kErrorServiceDoesNotExist);
    config.name = "PortIo";
    EXPECT_TRUE(services.Install(config, code));
    // After the reinstall, Find by an uppercase name returns the stored config with its
    // binaryPath.
    ASSERT_TRUE(services.Find("PORTIO", config));
    EXPECT_EQ(config.binaryPath, "x.sys");
}

// With admin = no, install, stop and remove are all refused; Install reports code 5. The service
// the scenario set up stays running.
TEST(SimServices, WithoutAdministratorRightsNothingChanges) {
    sim::Machine machine;
    sim::ScenarioError error;
    ASSERT_TRUE(Load("[machine]\nadmin = no\n[service Old]\nstate = running\n", machine, error)) << error.Text();
    std::uint32_t code = 0;
    EXPECT_FALSE(machine.Services().Install({.name = "New"}, code));
    EXPECT_EQ(code, 5u);
    EXPECT_FALSE(machine.Services().Stop("Old", code));
    EXPECT_FALSE(machine.Services().Remove("Old", code));
    os::ServiceState state{};
    EXPECT_TRUE(machine.Services().Query("Old", state));
    EXPECT_EQ(state, os::ServiceState::Running);
}

TEST(SimServices, BadServiceSectionsAreRefusedWithTheirLine) {
    // Each pair is a scenario and a piece of the expected Text(), found as a substring. Unknown
    // keys, bad values, a section repeated under another case and a key given twice are each
    // reported at the line that causes them.
    const char* cases[][2] = {
        {"[service A]\ncolour = red\n", "test.ini:2: colour: unknown key"},
        {"[service A]\nstate = paused\n", "test.ini:2: state"},
        {"[service A]\n[service a]\n", "test.ini:2"},
        {"[directory C:\\A]\nsize = 1\n", "test.ini:2: size: unknown key"},
        {"[directory C:\\A]\nwritable_by_others = maybe\n", "test.ini:2: writable_by_others"},
        {"[directory C:\\A]\nwritable_by_others = no\nwritable_by_others = yes\n", "test.ini:3: writable_by_others: given twice"},
    };
    for (const auto& [text, expected] : cases) {
        sim::Machine machine;
        sim::ScenarioError error;
        EXPECT_FALSE(Load(text, machine, error)) << text;
        EXPECT_NE(error.Text().find(expected), std::string::npos) << error.Text();
    }
}

TEST(SimFiles, DirectoriesNeedTheirParentAndNeverHideAFile) {
    sim::Machine machine;
    sim::ScenarioError error;
    // The directory section brings its parent folders with it, and the file section makes C:\Data
    // a file.
    ASSERT_TRUE(Load("[directory C:\\Windows\\System32]\n[file C:\\Data]\ntext = x\n", machine, error)) << error.Text();
    os::Files& files = machine.Files();
    EXPECT_TRUE(files.DirectoryExists("c:\\windows"));
    // Lookups ignore case and accept / as a separator and a trailing separator. The drive root
    // exists without being named.
    EXPECT_TRUE(files.DirectoryExists("C:/Windows/System32/"));
    EXPECT_TRUE(files.DirectoryExists("C:\\"));
    EXPECT_FALSE(files.DirectoryExists("C:\\Windows\\Temp"));
    // MakeDirectory needs the parent to exist. It succeeds again for a directory already there,
    // and fails where a file has the name.
    EXPECT_FALSE(files.MakeDirectory("C:\\Windows\\Temp\\Sub"));  // no parent
    EXPECT_TRUE(files.MakeDirectory("C:\\Windows\\Temp"));
    EXPECT_TRUE(files.MakeDirectory("C:\\Windows\\Temp"));  // already there
    EXPECT_FALSE(files.MakeDirectory("C:\\Data"));          // a file of that name

    // With the third argument true, copying onto an existing target fails; with false, the target
    // is overwritten.
    EXPECT_TRUE(files.Copy("C:\\Data", "C:\\Windows\\Temp\\Data.bak", true));
    EXPECT_FALSE(files.Copy("C:\\Data", "C:\\Windows\\Temp\\Data.bak", true));
    EXPECT_TRUE(files.Copy("C:\\Data", "C:\\Windows\\Temp\\Data.bak", false));
    EXPECT_FALSE(files.Copy("C:\\Missing", "C:\\Other", false));
    EXPECT_EQ(machine.Files().Text("C:\\Windows\\Temp\\Data.bak"), "x");
}

// Folders are the administrators' unless the scenario says otherwise; links planted by someone
// else are read through but never written through, and removing one leaves its target.
TEST(SimFiles, FoldersOthersCanWriteAndPlantedLinks) {
    // writable_by_others marks only the folder it names. Its parent and folders without the key
    // are not writable by others.
    sim::Machine machine;
    sim::ScenarioError error;
    ASSERT_TRUE(Load("[directory C:\\Users\\Ann\\Downloads]\nwritable_by_others = yes\n[directory C:\\Tools]\n"
                     "[file C:\\Tools\\secret.txt]\ntext = kept\n",
                     machine, error))
        << error.Text();
    sim::MemoryFiles& files = machine.Files();
    EXPECT_TRUE(files.WritableByOthers("c:\\users\\ann\\downloads\\"));
    EXPECT_FALSE(files.WritableByOthers("C:\\Users\\Ann"));
    EXPECT_FALSE(files.WritableByOthers("C:\\Tools"));

    // Reads go through the link to its target. OpenAppend, WriteAll and Copy onto the link are all
    // refused, with Link as the reason where one is asked for.
    files.PlantLink("C:\\Users\\Ann\\Downloads\\log.txt", "C:\\Tools\\secret.txt");
    EXPECT_EQ(files.Text("C:\\Users\\Ann\\Downloads\\log.txt"), "kept");
    os::WriteRefusal why = os::WriteRefusal::None;
    EXPECT_EQ(files.OpenAppend("C:\\Users\\Ann\\Downloads\\log.txt", why), nullptr);
    EXPECT_EQ(why, os::WriteRefusal::Link);
    EXPECT_FALSE(files.WriteAll("C:\\Users\\Ann\\Downloads\\log.txt", {'x'}, why));
    EXPECT_FALSE(files.Copy("C:\\Tools\\secret.txt", "C:\\Users\\Ann\\Downloads\\log.txt", false));
    // Removing the link deletes only the link; the target keeps its text.
    EXPECT_TRUE(files.Remove("C:\\Users\\Ann\\Downloads\\log.txt"));
    EXPECT_FALSE(files.IsLink("C:\\Users\\Ann\\Downloads\\log.txt"));
    EXPECT_EQ(files.Text("C:\\Tools\\secret.txt"), "kept");
}

}  // namespace
