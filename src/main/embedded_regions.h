#pragma once
#include "common/config_block.h"

// The product's own configuration block and executable area, in its initialised data where
// the packaging tool fills them.
extern common::EmbeddedRegions g_EmbeddedRegions;
