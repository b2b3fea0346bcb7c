#pragma once
// A simulated machine with its drives, a configuration block and the matching rules of the
// storage-stack back-end, for the drive-matching, drive-list and no-match report tests. Drives
// are added before Start(), which creates the drive object (it finds the drives at once) and the
// rules.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "atapi/atapi_device.h"
#include "common/config_block.h"
#include "common/empty_regions.h"
#include "common/flash_options.h"
#include "drives/storage_backend.h"
#include "drives/matching_rules.h"
#include "os/collation.h"
#include "sim/machine.h"
#include "tests/support/block_builder.h"
#include "tests/support/simulated_drive_rig.h"

namespace drives::testing {

// A drive of the simulator with the identity a test cares about.
inline sim::DriveConfig Drive(std::string revision, std::string product = "DVD-RW ZR-2000",
                              std::string extendedRevision = "ZR15-01") {
    sim::DriveConfig config;
    config.revision = std::move(revision);
    config.product = std::move(product);
    config.extendedRevision = std::move(extendedRevision);
    return config;
}

// Flash contents of `size` bytes of 0xFF with `text` placed at `address`.
inline std::vector<std::uint8_t> FlashWith(std::uint32_t size, std::uint32_t address, std::string_view text) {
    std::vector<std::uint8_t> flash(size, 0xFF);
    std::copy(text.begin(), text.end(), flash.begin() + address);
    return flash;
}

struct RuleText {
    std::string_view low, high, vendor, product, extra;
};

class DrivesTest : public ::testing::Test {
protected:
    DrivesTest() { options.ImageCount = 1; }

    // Drives go on the letters D, E, F, ... in the order they are added; with equal addresses
    // they get slots in that order too.
    void AddDrive(sim::DriveConfig config, os::ScsiAddress address = {}) {
        const char letter = static_cast<char>('D' + letters_++);
        ASSERT_TRUE(machine.AddDrive(letter, std::move(config), sim::AddressQuery::Answers, address));
    }

    sim::MtkDrive& SimDrive(int n) const { return *machine.Drive(static_cast<char>('D' + n)); }

    void Start() {
        backend = std::make_unique<StorageBackend>(
            rig.Environment(), atapi::DeviceSettings{.extendedRevisions = options.ExtendedRevisions});
        device = &backend->Device();
        rules = std::make_unique<MatchingRules>(*backend, block.block(), options, collation, machine.clock());
    }

    // Rule `entry` of slot n (1-based) with the given fields; an empty text leaves the field empty.
    void SetRule(int slot, int entry, RuleText text) {
        common::RevisionRule& rule = block.block().RevisionRules[slot - 1][entry];
        rule.LowRevision = common::Field<8>(text.low);
        rule.HighRevision = common::Field<8>(text.high);
        rule.Vendor = common::Field<12>(text.vendor);
        rule.Product = common::Field<20>(text.product);
        rule.ExtraCode = common::Field<4>(text.extra);
    }

    // Slot n (1-based): its class and kind markers and its new revision.
    void SetSlot(int slot, char slotClass, char slotKind, std::string_view newRevision) {
        block.block().ImageSizes[slot - 1].Key[0] = slotClass;
        block.block().ImageSizes[slot - 1].Key[9] = slotKind;
        block.block().NewRevisions[slot - 1].Value = common::Field<8>(newRevision);
    }

    atapi::DriveInfo& Record(int slot) {
        atapi::DriveInfo* drive = device->DriveAt(slot);
        EXPECT_NE(drive, nullptr) << slot;
        static atapi::DriveInfo none;
        return drive ? *drive : none;
    }

    // Commands of one opcode the simulated drive n has received.
    std::uint64_t Received(int n, std::uint8_t opcode) const {
        const auto record = SimDrive(n).Record();
        const auto found = record.commandsByOpcode.find(opcode);
        return found == record.commandsByOpcode.end() ? 0 : found->second;
    }

    testing_support::SimulatedDriveRig rig;
    sim::Machine& machine = rig.machine;
    testing_support::BlockFixture block;
    common::FlashOptions options;
    os::FixedCollation collation;
    std::unique_ptr<StorageBackend> backend;
    atapi::AtapiDevice* device = nullptr;  // the back-end's drive object
    std::unique_ptr<MatchingRules> rules;

private:
    int letters_ = 0;
};

}  // namespace drives::testing
