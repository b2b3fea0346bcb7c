# The program: the command line, the checks before the run, the uninstall entry, the process
# entry's flow, and the main window (one class in several files: start-up, events, the OEM
# wizard's first paint) with its status area; the update command and its completion, the drive
# preparation, the OEM wizard, the choice of the drive back-end, the drive list's view and the
# no-match report.
target_sources(zerfin_core PRIVATE
  app/command_line.cpp
  app/restore_image.cpp
  app/flash_safeguard.cpp
  app/preflight.cpp
  app/uninstall_entry.cpp
  app/message_presenter.cpp
  app/run_context.cpp
  app/application.cpp
  app/backend_factory.cpp
  app/drive_list_view.cpp
  app/no_match_report.cpp
  app/start_up.cpp
  app/zerfin_main.cpp
  app/zerfin_main_startup.cpp
  app/zerfin_main_events.cpp
  app/status_area.cpp
  app/update_run.cpp
  app/update_completion.cpp
  app/drive_preparation.cpp
  app/zerfin_main_wizard.cpp
  app/frm_main_vantor.cpp
  # Beyond the package: check-only runs, the run's report, the long options.
  app/run_switches.cpp
  app/long_options.cpp
  app/program_version.cpp
  app/drive_verdict.cpp
  app/check_only.cpp
  app/run_report.cpp
  app/run_report_json.cpp
)
set_source_files_properties(app/program_version.cpp PROPERTIES
                            COMPILE_DEFINITIONS "ZERFIN_PROGRAM_VERSION=\"${ZERFIN_VERSION_DOTTED}\"")
