# The window-state file's reader and writer, on their own: no desktop needed.
tavrino_fuzz_target(window_state_file_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/window_state_file_fuzz.cpp LIBS tavrino_shell_core)

# The instance message's decoder and encoder.
tavrino_fuzz_target(instance_message_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/instance_message_fuzz.cpp LIBS tavrino_shell_core)

# The page channel's two entry points: the custom-protocol request and the
# posted message.
tavrino_fuzz_target(page_request_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/page_request_fuzz.cpp LIBS tavrino_shell_core)
tavrino_fuzz_target(posted_message_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/posted_message_fuzz.cpp LIBS tavrino_shell_core)
