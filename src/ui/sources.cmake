# The widget model, the shared model back-end, and the headless and console back-ends.
target_sources(zerfin_core PRIVATE
  ui/types.cpp
  ui/control.cpp
  ui/form_look.cpp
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
# Real windows: the Win32 back-end (Windows builds only).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_sources(zerfin_core PRIVATE
    ui/win32/win32_backend.cpp
    ui/win32/form_windows.cpp
    ui/win32/form_input.cpp
    ui/win32/font_cache.cpp
    ui/win32/control_names.cpp
    ui/win32/dpi.cpp
    ui/win32/popup_window.cpp
    ui/win32/column_box.cpp
    ui/win32/update_guard_win32.cpp
  )
  target_link_libraries(zerfin_core PUBLIC user32 gdi32 comctl32)
endif()
