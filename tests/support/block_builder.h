#pragma once
// Configuration blocks built in memory for tests: the empty regions of an unpackaged build,
// with helpers to set the fields a test cares about.

#include <cstring>
#include <memory>
#include <string_view>

#include "common/config_decoder.h"
#include "common/empty_regions.h"

namespace testing_support {

struct BlockFixture {
    std::unique_ptr<common::EmbeddedRegions> regions = std::make_unique<common::EmbeddedRegions>();

    BlockFixture() { common::FillEmptyRegions(*regions); }

    common::ConfigBlock& block() { return regions->Config; }
    common::ExecutableArea& executables() { return regions->Executables; }

    // Option position p (1-based) := c.
    void SetOption(int position, char c) { block().Options[position - 1] = c; }

    void SetRuleLow(int group, int entry, std::string_view text) {
        auto& field = block().RevisionRules[group][entry].LowRevision;
        field.fill('\0');
        std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
    }

    void SetImage(int slot, std::uint32_t start, std::uint32_t size) {
        common::SetNumberEntry(block().ImageStarts[slot - 1], start);
        common::SetNumberEntry(block().ImageSizes[slot - 1], size);
    }
};

}  // namespace testing_support
