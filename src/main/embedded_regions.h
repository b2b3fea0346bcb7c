#pragma once
#include "app/config_block.h"

// The product's own configuration block and executable area, in its initialised data where
// the packaging tool fills them.
extern app::EmbeddedRegions g_EmbeddedRegions;
