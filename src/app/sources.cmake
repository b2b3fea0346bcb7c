target_sources(zerfin_core PRIVATE
  app/config_decoder.cpp
  app/empty_regions.cpp
  app/packaging_scheme.cpp
)
