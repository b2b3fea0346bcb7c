# The boot-time hand-off: the update left to a native flasher at the next boot.
target_sources(zerfin_core PRIVATE
  bootflash/boot_execute.cpp
  bootflash/boot_hand_off.cpp
  bootflash/install_journal.cpp
)
