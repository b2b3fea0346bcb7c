# What every subsystem shares: the configuration block and its decoder, the option set, the
# edition table and exit codes, the texts table, the run log, the message rules, the operating
# system facts and the areas the packer fills in the program's data.
target_sources(zerfin_core PRIVATE
  common/config_decoder.cpp
  common/image_store.cpp
  common/empty_regions.cpp
  common/sized_slot.cpp
  common/driver_area.cpp
  common/driver_area_empty.cpp
  common/port_io_kit_area.cpp
  common/port_io_kit_area_empty.cpp
  common/packaging_scheme.cpp
  common/run_log.cpp
  common/texts.cpp
  common/os_info.cpp
  common/message_rules.cpp
  common/editions.cpp
)
