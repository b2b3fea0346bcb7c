/*
 * Gives drive-object tests a simulated machine whose storage stack is wrapped by a recorder.
 * AnalysedStorage wraps every device it opens in an AnalysedDevice. That device appends each
 * pass-through request to the fixture's sent_ list before forwarding it, so the drive still
 * answers. DeviceTest owns the simulated rig, the recorder and the list. Tests add drives and then
 * call MakeDevice, and TakeSent hands over and clears the requests recorded since the last call.
 * Error boxes the device would show are collected in errorBoxes_ instead of being shown.
 */
#pragma once
// A simulated machine for drive-object tests, with a bus analyser between the drive object and
// the machine's storage stack: every request that reaches a simulated drive is recorded as it
// travels (CDB, direction, length, the data going out), and the drive still answers it.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "atapi/atapi_device.h"
#include "common/os_info.h"
#include "os/aspi.h"
#include "sim/machine.h"
#include "sim/system/windows_versions.h"
#include "tests/support/simulated_drive_rig.h"

namespace atapi::testing {

// One recorded request, kept in the order the requests were forwarded.
struct SentCommand {
    std::string device;  // "\\.\E:"
    Cdb cdb{};
    os::DataDirection direction = os::DataDirection::NoData;
    std::uint32_t length = 0;
    // Empty unless the request sends data out from a non-null buffer.
    std::vector<std::uint8_t> dataOut;
};

// Wraps one opened device: passes every call through and records each pass-through request on the
// way.
class AnalysedDevice final : public os::ScsiDevice {
public:
    // Holds the log by reference, so the vector must outlive every wrapped device.
    AnalysedDevice(std::string name, std::unique_ptr<os::ScsiDevice> inner, std::vector<SentCommand>& log)
        : name_(std::move(name)), inner_(std::move(inner)), log_(log) {}

    // Records before forwarding, so a request the drive refuses still appears in the log.
    os::PassThroughResult PassThrough(const os::PassThroughRequest& request) override {
        SentCommand sent{name_, request.cdb, request.direction, request.length, {}};
        if (request.direction == os::DataDirection::DataOut && request.buffer != nullptr)
            sent.dataOut.assign(request.buffer, request.buffer + request.length);
        log_.push_back(std::move(sent));
        return inner_->PassThrough(request);
    }
    bool GetAddress(os::ScsiAddress& address, std::uint32_t& length) override {
        return inner_->GetAddress(address, length);
    }
    bool QueryProperty(std::span<std::uint8_t, 40> block) override { return inner_->QueryProperty(block); }

private:
    std::string name_;
    std::unique_ptr<os::ScsiDevice> inner_;
    std::vector<SentCommand>& log_;
};

// Forwards the storage calls to the machine's storage and wraps every device it opens. It also
// counts opens and keeps the share modes requested.
class AnalysedStorage final : public os::StorageSystem {
public:
    AnalysedStorage(os::StorageSystem& inner, std::vector<SentCommand>& log) : inner_(inner), log_(log) {}

    std::vector<std::string> LogicalDriveRoots() override { return inner_.LogicalDriveRoots(); }
    os::DriveType GetDriveType(const std::string& root) override { return inner_.GetDriveType(root); }
    std::unique_ptr<os::ScsiDevice> Open(const std::string& name, std::uint32_t& lastError) override {
        // Counted even when the open fails.
        ++opens;
        return Wrap(name, inner_.Open(name, lastError));
    }
    std::unique_ptr<os::ScsiDevice> OpenShared(const std::string& name, os::ShareMode share,
                                               std::uint32_t& lastError) override {
        ++opens;
        // One entry per shared open, in call order.
        shares.push_back(share);
        return Wrap(name, inner_.OpenShared(name, share, lastError));
    }

    int opens = 0;
    std::vector<os::ShareMode> shares;

private:
    // A failed open returns null unwrapped, so the caller sees the failure as the inner storage
    // gave it.
    std::unique_ptr<os::ScsiDevice> Wrap(const std::string& name, std::unique_ptr<os::ScsiDevice> device) {
        if (!device) return nullptr;
        return std::make_unique<AnalysedDevice>(name, std::move(device), log_);
    }

    os::StorageSystem& inner_;
    std::vector<SentCommand>& log_;
};

// An in-memory run log.
class RecordingSink final : public os::AppendFile {
public:
    // Appends, so text() holds everything written since the last Clear.
    void Write(std::string_view text) override { text_.append(text); }
    const std::string& text() const { return text_; }
    void Clear() { text_.clear(); }

private:
    std::string text_;
};

// Holds a simulated drive rig plus the recording storage. Drives must be added before MakeDevice,
// or enumerated again afterwards.
class DeviceTest : public ::testing::Test {
protected:
    // Drives are added to the machine before MakeDevice.
    bool AddDrive(char letter, sim::DriveConfig config = {}, sim::AddressQuery query = sim::AddressQuery::Answers,
                  os::ScsiAddress address = {}) {
        return machine_.AddDrive(letter, std::move(config), query, address);
    }

    // Looks a Windows version up by name and applies it to the machine's system, library and
    // registry state.
    void UseWindowsVersion(const char* name) {
        const sim::WindowsVersion* version = sim::FindWindowsVersion(name);
        // On an unknown name the ASSERT returns from this helper only; the calling test goes on,
        // already marked failed.
        ASSERT_NE(version, nullptr) << name;
        sim::ApplyWindowsVersion(*version, machine_.systemState(), machine_.libraryState(), machine_.registryState());
    }

    // The machine's environment through the bus analyser, with the machine's ASPI side (never
    // found) or the one a test gives.
    AtapiEnvironment Environment() { return Environment(rig_.aspi); }
    // Builds the device's environment from the rig with this fixture's storage, so every command
    // is recorded. The OS facts come from the machine's system, registry and libraries, and error
    // boxes go to errorBoxes_.
    AtapiEnvironment Environment(os::AspiLibrary& aspi) {
        common::OSInfo info({.system = machine_.System(), .registry = machine_.Registry(), .libraries = machine_.Libraries()});
        return rig_.Environment({.storage = &storage_,
                                 .aspi = &aspi,
                                 .facts = FactsOf(info),
                                 .showError = [this](const std::string& text, const std::string& caption) {
                                     errorBoxes_.emplace_back(text, caption);
                                 }});
    }

    // The optional sink receives the device's command trace, and nothing is traced without one.
    std::unique_ptr<AtapiDevice> MakeDevice(os::AppendFile* sink = nullptr) {
        return std::make_unique<AtapiDevice>(Environment(), DeviceSettings{.trace = sink});
    }

    // The commands sent since the last call.
    std::vector<SentCommand> TakeSent() { return std::exchange(sent_, {}); }

    // Declaration order matters: machine_ binds to the rig, and storage_ binds to both machine_
    // and sent_, so the rig and sent_ must be constructed first.
    testing_support::SimulatedDriveRig rig_;
    sim::Machine& machine_ = rig_.machine;
    std::vector<SentCommand> sent_;
    AnalysedStorage storage_{machine_.Storage(), sent_};
    std::vector<std::pair<std::string, std::string>> errorBoxes_;
};

}  // namespace atapi::testing
