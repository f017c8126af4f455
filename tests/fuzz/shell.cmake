# The window-state file's reader and writer, on their own: no desktop needed.
tavrino_fuzz_target(window_state_file_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/window_state_file_fuzz.cpp
          ${PROJECT_SOURCE_DIR}/src/shell/extensions/window_state_file.cpp
  LIBS tavrino_base)

# The instance message's decoder and encoder.
tavrino_fuzz_target(instance_message_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/instance_message_fuzz.cpp
          ${PROJECT_SOURCE_DIR}/src/shell/extensions/instance_message.cpp
  LIBS tavrino_base)
