# The program: the command line, the checks before the run, the uninstall entry, the process
# entry's flow, and the main window (one class in several files: start-up, events, the update
# command, the drive preparation, the completion and the OEM wizard), the choice of the drive
# back-end, the drive list's view and the no-match report.
target_sources(zerfin_core PRIVATE
  app/command_line.cpp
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
  app/zerfin_main_update.cpp
  app/drive_preparation.cpp
  app/zerfin_main_completion.cpp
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
