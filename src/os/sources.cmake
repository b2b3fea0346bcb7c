target_sources(zerfin_os PRIVATE os/std_files.cpp)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_sources(zerfin_os PRIVATE os/win32/clock_win32.cpp os/win32/local_time_win32.cpp)
  target_sources(zerfin_os PRIVATE os/win32/system_info_win32.cpp os/win32/registry_win32.cpp
                 os/win32/dynamic_library_win32.cpp)
else()
  target_sources(zerfin_os PRIVATE os/posix/clock_posix.cpp os/posix/local_time_posix.cpp)
endif()
# Drive transports: SCSI pass-through and ASPI on Windows, SG_IO on Linux.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_sources(zerfin_os PRIVATE os/win32/spti_win32.cpp os/win32/aspi_win32.cpp)
else()
  target_sources(zerfin_os PRIVATE os/posix/sgio_posix.cpp os/posix/aspi_posix.cpp)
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
