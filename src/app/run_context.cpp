/*
 * Builds the state one run shares. Members are initialised in declaration order, so options_
 * exists before runLog_ takes it by reference. The report falls back to the OS local-time text
 * when the environment gives none.
 */
#include "app/run_context.h"

#include <utility>

#include "os/local_time.h"

namespace app {

RunContext::RunContext(ui::Backend& backend, const common::Environment& environment, bootflash::HandOff handOff)
    : backend_(backend),
      environment_(environment),
      osInfo_(environment.Access()),
      runLog_(environment.files, options_, environment.localDateTime),
      handOff_(std::move(handOff)),
      report_(environment.clock, environment.localDateTime ? environment.localDateTime : os::LocalDateTimeText) {}

MessagePresenter& RunContext::PresentMessages(ui::Form& owner, ui::AutoCloser& closer) {
    // Calling again replaces the presenter; Messages() needs this to have been called first.
    return messages_.emplace(backend_, options_, closer, &owner);
}

}  // namespace app
