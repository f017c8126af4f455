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

# The page channel's two entry points: the custom-protocol request and the
# posted message.
set(TAVRINO_PAGE_CHANNEL_READERS
    ${PROJECT_SOURCE_DIR}/src/shell/page_channel/channel_store.cpp
    ${PROJECT_SOURCE_DIR}/src/shell/page_channel/page_command.cpp
    ${PROJECT_SOURCE_DIR}/src/shell/page_channel/text_rules.cpp)
tavrino_fuzz_target(page_request_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/page_request_fuzz.cpp
          ${PROJECT_SOURCE_DIR}/src/shell/page_channel/page_request.cpp
          ${TAVRINO_PAGE_CHANNEL_READERS}
  LIBS tavrino_url tavrino_base)
tavrino_fuzz_target(posted_message_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/posted_message_fuzz.cpp
          ${PROJECT_SOURCE_DIR}/src/shell/page_channel/posted_message.cpp
          ${TAVRINO_PAGE_CHANNEL_READERS}
  LIBS tavrino_url tavrino_base)
