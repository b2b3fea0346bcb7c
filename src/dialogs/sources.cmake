# The dialog forms (one unit per form) and their shared look.
target_sources(zerfin_core PRIVATE
  dialogs/dialog_style.cpp
  dialogs/frm_reboot.cpp
  dialogs/frm_reboot_orvo.cpp
  dialogs/frm_restart.cpp
  dialogs/frm_update_cfm.cpp
  dialogs/frm_show_msg.cpp
  dialogs/notice_form.cpp
  dialogs/frm_invalid_user.cpp
  dialogs/frm_eject_disc.cpp
  dialogs/frm_warning.cpp
  dialogs/frm_short_msg.cpp
  dialogs/frm_web_silent.cpp
)
