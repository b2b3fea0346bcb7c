# The widget model, the shared model back-end, and the headless and console back-ends.
target_sources(zerfin_core PRIVATE
  ui/types.cpp
  ui/control.cpp
  ui/form.cpp
  ui/timer.cpp
  ui/popup_notice.cpp
  ui/dispatcher.cpp
  ui/auto_close.cpp
  ui/text_metrics.cpp
  ui/timer_queue.cpp
  ui/model_backend.cpp
  ui/headless/scripted_user.cpp
  ui/headless/headless_backend.cpp
  ui/console/terminal_input.cpp
  ui/console/console_backend.cpp
)
