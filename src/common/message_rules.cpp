/*
 * Decides from a message's gate and the run's options whether it is shown; an unattended run
 * counts as loud even under /S.
 */
#include "common/message_rules.h"

namespace common {

bool ShownUnder(Gate gate, const FlashOptions& options) {
    const bool loud = !options.Silent || options.Unattended;
    switch (gate) {
        case Gate::Always: return true;
        case Gate::Silence: return loud;
        case Gate::WebSilence: return loud || !options.WebSilentMode;
    }
    return true;
}

}  // namespace common
