# Subsystem 3: the dialog forms (one unit per form) and their shared look.
target_sources(zerfin_core PRIVATE
  update/dialog_style.cpp
  update/frm_reboot.cpp
  update/frm_reboot_orvo.cpp
  update/frm_restart.cpp
  update/frm_update_cfm.cpp
  update/frm_show_msg.cpp
  update/notice_form.cpp
  update/frm_invalid_user.cpp
  update/frm_eject_disc.cpp
  update/frm_warning.cpp
  update/frm_short_msg.cpp
  update/frm_web_silent.cpp
  update/frm_main_vantor.cpp
)
# The update command, the drive preparation and the completion of the main window.
target_sources(zerfin_core PRIVATE
  update/zerfin_main_update.cpp
  update/drive_preparation.cpp
  update/zerfin_main_completion.cpp
  update/zerfin_main_kernel_driver.cpp
  update/zerfin_main_port.cpp
  update/zerfin_main_wizard.cpp
)
