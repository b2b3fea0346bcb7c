target_sources(zerfin_os PRIVATE os/clock.cpp os/std_files.cpp)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_sources(zerfin_os PRIVATE os/win32/clock_win32.cpp os/win32/local_time_win32.cpp os/win32/file_writes_win32.cpp)
  target_sources(zerfin_os PRIVATE os/win32/system_info_win32.cpp os/win32/registry_win32.cpp
                 os/win32/dynamic_library_win32.cpp os/win32/system_library.cpp)
else()
  target_sources(zerfin_os PRIVATE os/posix/clock_posix.cpp os/posix/local_time_posix.cpp os/posix/file_writes_posix.cpp)
endif()
# Drive transports: SCSI pass-through and ASPI on Windows, SG_IO on Linux.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_sources(zerfin_os PRIVATE os/win32/spti_win32.cpp os/win32/aspi_win32.cpp)
else()
  target_sources(zerfin_os PRIVATE os/posix/sgio_posix.cpp os/posix/aspi_posix.cpp)
endif()
# The system facts of Linux (power supply, pass-through right) and its login manager, reached
# through libsystemd's sd-bus when the library is there; without it the program goes on without.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_sources(zerfin_os PRIVATE os/posix/system_info_posix.cpp os/posix/instance_lock.cpp os/posix/power_supply_posix.cpp
                 os/posix/privilege_posix.cpp os/posix/login_manager_sdbus.cpp)
  option(ZERFIN_WITH_SDBUS "Use libsystemd's sd-bus for the login manager when it is installed" ON)
  if(ZERFIN_WITH_SDBUS)
    find_path(ZERFIN_SDBUS_INCLUDE systemd/sd-bus.h)
    find_library(ZERFIN_SDBUS_LIBRARY systemd)
  endif()
  if(ZERFIN_WITH_SDBUS AND ZERFIN_SDBUS_INCLUDE AND ZERFIN_SDBUS_LIBRARY)
    target_compile_definitions(zerfin_os PRIVATE ZERFIN_HAVE_SDBUS)
    target_include_directories(zerfin_os PRIVATE ${ZERFIN_SDBUS_INCLUDE})
    target_link_libraries(zerfin_os PUBLIC ${ZERFIN_SDBUS_LIBRARY})
  else()
    message(STATUS "zerfin: libsystemd not found, zerfin runs without the login manager")
  endif()
endif()
# The collation of the drive-matching rules: the user's locale on Windows, a fixed order elsewhere.
target_sources(zerfin_os PRIVATE os/fixed_collation.cpp)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_sources(zerfin_os PRIVATE os/win32/collation_win32.cpp)
else()
  target_sources(zerfin_os PRIVATE os/posix/collation_posix.cpp)
endif()
# The kernel-driver path's seams: devices by name, the device-installation interfaces, services.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_sources(zerfin_os PRIVATE os/win32/device_channel_win32.cpp os/win32/device_installer_win32.cpp
                 os/win32/services_win32.cpp)
endif()
# Port I/O for the port-level back-end: the port-I/O kit's library on Windows, ioperm and in/out
# instructions on Linux.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_sources(zerfin_os PRIVATE os/win32/port_io_win32.cpp)
else()
  target_sources(zerfin_os PRIVATE os/posix/port_io_posix.cpp)
endif()
