target_sources(zerfin_core PRIVATE atapi/hi_timer.cpp)
target_sources(zerfin_core PRIVATE atapi/command_trace.cpp)

# The flash-profile set, generated from a profile-set folder (index.txt and bodies.bin).
set(ZERFIN_PROFILE_SET "${CMAKE_SOURCE_DIR}/data/profiles/synthetic" CACHE PATH "Flash-profile set to build in")
set(zerfin_profile_data "${CMAKE_CURRENT_BINARY_DIR}/generated/profile_set_data.cpp")
add_custom_command(
  OUTPUT "${zerfin_profile_data}"
  COMMAND ${CMAKE_COMMAND} -DPROFILE_SET=${ZERFIN_PROFILE_SET} -DOUTPUT=${zerfin_profile_data}
          -P ${CMAKE_SOURCE_DIR}/cmake/generate_profile_set.cmake
  DEPENDS ${ZERFIN_PROFILE_SET}/index.txt ${ZERFIN_PROFILE_SET}/bodies.bin ${CMAKE_SOURCE_DIR}/cmake/generate_profile_set.cmake
  COMMENT "Generating the flash-profile set"
  VERBATIM)
target_sources(zerfin_core PRIVATE atapi/profile_set.cpp "${zerfin_profile_data}")

# The drive object (one class in several files), the classes built on it, and its environment on
# the running system.
target_sources(zerfin_core PRIVATE
  atapi/atapi_device.cpp
  atapi/atapi_device_identity.cpp
  atapi/drive_scan.cpp
  atapi/atapi_device_send.cpp
  atapi/transport.cpp
  atapi/transports.cpp
  atapi/cipher_session.cpp
  atapi/atapi_device_answers.cpp
  atapi/drive_answers.cpp
  atapi/command_timeouts.cpp
  atapi/standard_commands.cpp
  atapi/vendor_commands.cpp
  atapi/drive_readiness.cpp
  atapi/profile_download.cpp
  atapi/atapi_environment.cpp)

# Firmware transfer, the alternative download protocols, the product's own values and the
# flash worker.
target_sources(zerfin_core PRIVATE
  atapi/firmware_writer.cpp
  atapi/alternative_downloads.cpp
  atapi/tag_downloads.cpp
  atapi/product_data.cpp
  atapi/parser.cpp
  atapi/parser_transfers.cpp
  atapi/parser_post_flash.cpp
  atapi/parser_verify.cpp)
