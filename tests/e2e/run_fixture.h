#pragma once
// Whole runs of the program, start-up to exit code, on the headless back-end against a simulated
// machine on the fake clock, its threads taking turns on modelled time. A test packs a package with the packaging tool's own code (images
// scrambled and enciphered as a vendor's would be), describes the machine in a scenario text,
// scripts the user, runs, and then reads what the user saw, the run log, the exit code and the
// simulated drives.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/zerfin_main.h"
#include "bootflash/boot_hand_off.h"
#include "common/empty_regions.h"
#include "main/simulated_environment.h"
#include "manifest.h"
#include "packer.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "synthetic_firmware.h"
#include "ui/headless/headless_backend.h"

namespace e2e {

// A firmware image as a drive maker would ship it: noise with the drive's identification
// template (standard INQUIRY data naming vendor, product and revision) at 0x2000, where the drive
// finds its identity after the update; the image zerfin-mkimage writes for the same inputs.
inline std::vector<std::uint8_t> FirmwareImage(std::size_t size, const std::string& vendor, const std::string& product,
                                               const std::string& revision, std::uint32_t seed = 7) {
    return image_maker::FirmwareImage(size, {.vendor = vendor, .product = product, .revision = revision}, seed);
}

// The 30 option characters with the given positions (1-based) set.
inline std::string Options(const std::map<int, char>& positions) {
    std::string options(30, '0');
    for (const auto& [position, value] : positions) options[static_cast<std::size_t>(position - 1)] = value;
    return options;
}

inline std::string Padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

inline constexpr const char* kVendor = "KALDORA";
inline constexpr const char* kProduct = "DVD-RW KD-816S";
inline constexpr std::size_t kImageSize = 1024 * 1024;

// One run: its package, its machine, its user. Tests that compare several runs make one each.
class RunHarness {
public:
    RunHarness() {
        // Test processes run side by side: each run gets a folder of its own.
        std::random_device entropy;
        directory_ = std::filesystem::temp_directory_path() /
                     ("zerfin-e2e-" + std::to_string(entropy()) + "-" + std::to_string(entropy()));
        std::filesystem::create_directories(directory_);
        common::FillEmptyRegions(*regions_);
        // The run's threads take turns on modelled time: the same run, the same log, every time.
        machine_.clock().SetScheduled();
    }
    ~RunHarness() { std::filesystem::remove_all(directory_); }
    RunHarness(const RunHarness&) = delete;
    RunHarness& operator=(const RunHarness&) = delete;

    // The package of most tests: one drive model (revisions 1.00 to 1.05 accepted), one image of
    // revision 1.06 written with WRITE BUFFER, enciphered and scrambled.
    pack::Manifest StandardManifest(const std::string& options, int edition = 0) {
        pack::Manifest manifest;
        manifest.version = "1.06";
        manifest.title = "Optical Drive Firmware Update";
        manifest.model = "KALDORA DVD-RW KD-816S";
        manifest.options = options;
        manifest.edition = edition;
        manifest.encipher = true;
        manifest.keySeed = 20261212;
        // Vendor and product are compared untrimmed: 8 and 16 characters, as INQUIRY pads them.
        manifest.rules.push_back({.group = 0, .entry = 0, .low = "1.00", .high = "1.05", .vendor = Padded(kVendor, 8),
                                  .product = Padded(kProduct, 16), .extra = ""});
        pack::SlotEntry slot;
        slot.slot = 1;
        slot.imagePath = WriteImage("firmware-1.06.bin", FirmwareImage(kImageSize, kVendor, kProduct, "1.06"));
        slot.slotKind = 'B';
        slot.newRevision = "1.06";
        slot.slotBlockSeed = 816;
        manifest.slots.push_back(slot);
        return manifest;
    }

    std::string WriteImage(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = directory_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    void Pack(const pack::Manifest& manifest) {
        std::string error;
        ASSERT_TRUE(pack::ApplyManifest(manifest, regions_->Config, regions_->Executables, error)) << error;
    }

    void Machine(const std::string& scenario) {
        sim::ScenarioError error;
        ASSERT_TRUE(sim::LoadScenarioText(scenario, "test.ini", directory_.string(), machine_, error)) << error.Text();
    }

    // A drive of the package's model at the given revision, answering the family rule as a drive
    // of this family does, with a flash chip the program has a profile for.
    static std::string ModelDrive(char letter, const std::string& revision, const std::string& more = "") {
        return std::string("[drive ") + letter + "]\nvendor = " + kVendor + "\nproduct = \"" + kProduct +
               "\"\nrevision = " + revision + "\nextended_revision = " + revision + "-A1\nflash_id = C2 E4 00 0E\nlatency_ms = 0\n" + more +
               "\n";
    }

    std::int32_t RunProgram(std::vector<std::string> arguments = {}) {
        common::Environment environment = environment_.Environment();
        environment.deviceManager = deviceManager;
        environment.drivers = drivers;
        environment.keepDriveAnswers = keepDriveAnswers;
        try {
            app::Application application(backend_, environment, *regions_, std::move(arguments), bootTimeHandOff);
            application_ = &application;
            exitCode_ = application.Run();
            application_ = nullptr;
        } catch (const std::exception& error) {
            application_ = nullptr;
            ADD_FAILURE() << "the run stopped: " << error.what() << "\n" << Transcript() << Log();
            throw;
        }
        return exitCode_;
    }

    // The main window of the running program, for the user's steps; null outside a run.
    app::TZerfinMain* Window() const { return application_ != nullptr ? application_->Window() : nullptr; }

    ui::headless::ScriptedUser& User() { return backend_.User(); }

    // A user step that waits, without moving the clock itself, until the update command's workers
    // have ended and the completion has run (its boxes take the following steps).
    void WaitForCompletion() {
        User().Look([this](ui::Form*) {
            app::TZerfinMain* window = Window();
            ASSERT_NE(window, nullptr);
            while (!window->cmdClose.Enabled()) {
                backend_.ProcessMessages();
                if (window->cmdClose.Enabled()) break;
                // On the clock, so that the workers take their turns meanwhile.
                if (!backend_.WaitForPosted(os::Clock::kForever) && !backend_.Timers().MsUntilNext()) {
                    FAIL() << "the update never completes: nothing is posted and no timer runs";
                }
            }
        });
    }

    // The run log as written, its CR LF line ends (Windows text mode) read as "\n".
    std::string Log() {
        std::string text = machine_.Files().Text(common::kRunLogFileName);
        std::erase(text, '\r');
        return text;
    }

    // Every window shown, for failure messages.
    std::string Transcript() const {
        std::string text;
        for (const auto& shown : backend_.Shown()) {
            text += (shown.formClass.empty() ? std::string("box") : shown.formClass) + " \"" + shown.caption + "\": " +
                    shown.text + " -> " + ui::ToString(shown.result) + "\n";
        }
        return text;
    }
    std::vector<ui::headless::ShownWindow> Boxes() const { return backend_.Boxes(); }
    const std::vector<ui::headless::ShownWindow>& Shown() const { return backend_.Shown(); }
    sim::MtkDrive& Drive(char letter) { return *machine_.Drive(letter); }
    sim::Machine& SimMachine() { return machine_; }

    // The codes the start-up, the drive list, the update command and the completion write, in
    // order (the worker's step codes and the command trace left out).
    std::vector<std::string> Codes() {
        static const char* const kPrefixes[] = {"SILENT=", "POWER=", "BIN=", "DEVMGR=", "DEV=", "ADMIN=", "NM=",
                                                "ZR=",     "CHG:",   "UP:",  "SMF=",    "SP=",  "PP=",    "TD"};
        std::vector<std::string> codes;
        for (const std::string& code : LogCodes()) {
            if (std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                            [&code](const char* prefix) { return code.rfind(prefix, 0) == 0; }))
                codes.push_back(code);
        }
        return codes;
    }

    // The lines of the run log between START and END, without their trailing blank.
    std::vector<std::string> LogCodes() {
        std::vector<std::string> codes;
        std::string text = Log();
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (line.rfind(">>>", 0) == 0) continue;
            codes.push_back(line);
        }
        return codes;
    }

    std::filesystem::path directory_;
    std::unique_ptr<common::EmbeddedRegions> regions_ = std::make_unique<common::EmbeddedRegions>();
    sim::Machine machine_;
    simulated::SimulatedEnvironment environment_{machine_};
    ui::headless::HeadlessBackend backend_{machine_.clock()};
    std::int32_t exitCode_ = 0;
    app::Application* application_ = nullptr;
    // The parts beside the main window a run may be given.
    common::DeviceManagerService* deviceManager = nullptr;
    // The run's boot-time hand-off; unset: none.
    bootflash::HandOff bootTimeHandOff;
    // The kernel drivers the package carries; null: the program's own (empty) area.
    const common::DriverArea* drivers = nullptr;
    // Off: every drive read goes to the drive, as without the run's kept answers.
    bool keepDriveAnswers = true;
};

class RunTest : public ::testing::Test, public RunHarness {};

}  // namespace e2e
