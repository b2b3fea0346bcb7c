#include "sim/fake_clock.h"
