#pragma once
#include "common/config_block.h"

// zerfin-sim's own configuration block and executable area, laid out and initialised as the
// product's, so that zerfin-pack fills a built zerfin-sim the way it fills zerfin.exe.
extern common::EmbeddedRegions g_SimRegions;
