target_sources(zerfin_sim PRIVATE
  fake_clock.cpp
  sha256.cpp
  drive_identity.cpp
  drive_core.cpp
  fault_plan.cpp
  buffer_commands.cpp
  medium_commands.cpp
  vendor_commands.cpp
  download_commands.cpp
  flash_mode_commands.cpp
  mtk_drive.cpp
  memory_files.cpp
  memory_services.cpp
  sim_storage.cpp
  state_report.cpp
  machine.cpp
  update_guard_record.cpp
  ini_reader.cpp
  scenario_values.cpp
  scenario_drive_keys.cpp
  scenario.cpp)
# The simulated Windows: version facts, registry, run-time libraries.
target_sources(zerfin_sim PRIVATE system/system_state.cpp system/sim_system.cpp system/windows_versions.cpp)
# The kernel-driver path's peers: the vendor's driver on the IDE channels and the device tree.
target_sources(zerfin_sim PRIVATE kernel_driver.cpp device_tree.cpp scenario_lowlevel.cpp)
# The port-level path's peers: the controller's flash-mode buffer and the serial flash chips on its bus.
target_sources(zerfin_sim PRIVATE flash_mode_buffer.cpp spi_flash.cpp spi_flash_models.cpp scenario_spi_flash.cpp)
# The port-level back-end's peers: the I/O port bus with its IDE channels, the units' flash mode.
target_sources(zerfin_sim PRIVATE flash_mode_controller.cpp ide_unit.cpp port_bus.cpp port_io_kit.cpp
  scenario_port.cpp)
