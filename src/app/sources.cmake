target_sources(zerfin_core PRIVATE
  app/command_line.cpp
  app/config_decoder.cpp
  app/empty_regions.cpp
  app/packaging_scheme.cpp
  app/run_log.cpp
  app/texts.cpp
  app/os_info.cpp
  app/preflight.cpp
  app/uninstall_entry.cpp
  app/message_rules.cpp
)
