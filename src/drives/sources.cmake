# The drive list of the main window and the rules that match drives to the package.
target_sources(zerfin_core PRIVATE
  drives/product_lists.cpp
  drives/rule_text.cpp
  drives/revision_compare.cpp
  drives/update_backend.cpp
  drives/storage_backend.cpp
  drives/drive_checks.cpp
  drives/matching_rules.cpp
  drives/repair_check.cpp
  drives/drive_list.cpp
  drives/no_match_text.cpp
  drives/flash_backup_record.cpp)
