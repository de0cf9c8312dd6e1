# The T-SQL check of every statement the test suite sends.
#
# Each test process records the statements and stored-procedure calls it sends
# (WCORVELIN_STATEMENT_LOG names the record file); StatementLog.Reset empties
# the record before the first test and StatementLog.TsqlCheck, the cleanup of
# the fixture `test_run` that every test requires, runs after the last one
# and checks the whole record with scripts/tsql_check.py. TsqlCheck.Forms proves the check on its table of
# statements. The check uses Debian's python3 with python3-sqlglot
# (scripts/install-deps.sh).
find_program(WCORVELIN_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT WCORVELIN_SYSTEM_PYTHON)
  find_program(WCORVELIN_SYSTEM_PYTHON python3 REQUIRED)
endif()
set(WCORVELIN_TSQL_CHECK ${CMAKE_SOURCE_DIR}/scripts/tsql_check.py)

add_test(NAME TsqlCheck.Forms
         COMMAND ${WCORVELIN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/sql/tsql_check_test.py)
set_tests_properties(TsqlCheck.Forms PROPERTIES TIMEOUT 180)

set(WCORVELIN_STATEMENT_CHECK_PROPERTIES FIXTURES_REQUIRED test_run)
if(WCORVELIN_STATEMENT_LOG)
  set(WCORVELIN_STATEMENT_RECORD ${CMAKE_BINARY_DIR}/statements.jsonl)
  add_test(NAME StatementLog.Reset COMMAND ${CMAKE_COMMAND} -E rm -f ${WCORVELIN_STATEMENT_RECORD})
  # A record that is missing or empty fails the check: the run sent nothing
  # that it could check.
  add_test(NAME StatementLog.TsqlCheck
           COMMAND ${WCORVELIN_SYSTEM_PYTHON} ${WCORVELIN_TSQL_CHECK} ${WCORVELIN_STATEMENT_RECORD})
  set_tests_properties(StatementLog.Reset PROPERTIES FIXTURES_SETUP test_run TIMEOUT 60)
  set_tests_properties(StatementLog.TsqlCheck PROPERTIES FIXTURES_CLEANUP test_run TIMEOUT 180)
  list(APPEND WCORVELIN_STATEMENT_CHECK_PROPERTIES
       ENVIRONMENT WCORVELIN_STATEMENT_LOG=${WCORVELIN_STATEMENT_RECORD})
else()
  # Tests built on a library without the recorder cannot have their
  # statements checked: the run says so instead of passing without the check.
  add_test(NAME StatementLog.TsqlCheck COMMAND ${CMAKE_COMMAND} -E echo
           "This build has no statement recorder, so the statements the tests send cannot be checked as T-SQL: configure it with -DWCORVELIN_STATEMENT_LOG=ON.")
  set_tests_properties(StatementLog.TsqlCheck PROPERTIES WILL_FAIL TRUE FIXTURES_CLEANUP test_run TIMEOUT 60)
endif()
