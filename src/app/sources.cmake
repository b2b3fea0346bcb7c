target_sources(zerfin_core PRIVATE
  app/command_line.cpp
  app/config_decoder.cpp
  app/empty_regions.cpp
  app/packaging_scheme.cpp
  app/run_log.cpp
)
