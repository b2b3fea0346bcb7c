# Low-level hardware access: the kernel-driver back-end and the device manager.
target_sources(zerfin_core PRIVATE
  lowlevel/parallel_flash_table.cpp
  lowlevel/mtk_requests.cpp
  lowlevel/mtk_driver.cpp
  lowlevel/mtk_driver_link.cpp
  lowlevel/mtk_ide_timing.cpp
  lowlevel/mtk_flash_sequence.cpp)
target_sources(zerfin_core PRIVATE
  lowlevel/dev_mgr.cpp
  lowlevel/dev_mgr_registry.cpp
  lowlevel/dev_mgr_resources.cpp)
target_sources(zerfin_core PRIVATE
  lowlevel/mtk_backend.cpp
  lowlevel/device_manager_service.cpp)
# The serial flash chip behind a drive's controller in flash mode.
target_sources(zerfin_core PRIVATE
  lowlevel/serial_flash_table.cpp
  lowlevel/serial_flash_result.cpp
  lowlevel/serial_flash.cpp)
# The port-level back-end: ATA/ATAPI over the task-file registers and the controller's flash mode.
target_sources(zerfin_core PRIVATE
  lowlevel/port_engine_state.cpp
  lowlevel/port_atapi.cpp
  lowlevel/port_atapi_flash_mode.cpp
  lowlevel/nt_port.cpp
  lowlevel/nt_port_access.cpp)
# The serial-flash engine: the port back-end's drive records and its update.
target_sources(zerfin_core PRIVATE
  lowlevel/serial_driver.cpp
  lowlevel/serial_backend.cpp)
# The serial-flash engine's device manager: the device-installation interfaces on Windows, sysfs
# and the kernel's port list on Linux.
target_sources(zerfin_core PRIVATE lowlevel/dev_mgr_channels.cpp)
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_sources(zerfin_core PRIVATE lowlevel/sysfs_channel_manager.cpp)
endif()
