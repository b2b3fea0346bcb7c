target_sources(zerfin_core PRIVATE
  app/command_line.cpp
  app/config_decoder.cpp
  app/empty_regions.cpp
  app/sized_slot.cpp
  app/driver_area.cpp
  app/driver_area_empty.cpp
  app/port_io_kit_area.cpp
  app/port_io_kit_area_empty.cpp
  app/packaging_scheme.cpp
  app/run_log.cpp
  app/texts.cpp
  app/os_info.cpp
  app/preflight.cpp
  app/uninstall_entry.cpp
  app/message_rules.cpp
  app/editions.cpp
)
# The main window (one class in several files; its update command and completion are in update/)
# and the process entry's flow.
target_sources(zerfin_core PRIVATE
  app/zerfin_main.cpp
  app/zerfin_main_startup.cpp
  app/zerfin_main_events.cpp
  app/application.cpp
)
