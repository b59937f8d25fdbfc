# A sanitized build (-DQUILLORA_SANITIZE=address,undefined): every program of it carries its
# sanitizer options and the leak suppressions, so a test, a game or server it starts and a program
# run by hand report alike, with nothing to set in the environment (whose ASAN_OPTIONS,
# UBSAN_OPTIONS and LSAN_OPTIONS still apply on top).
if(NOT QUILLORA_SANITIZE)
  return()
endif()
set(supp ${CMAKE_SOURCE_DIR}/tests/support/lsan.supp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${supp})
file(READ ${supp} QUILLORA_LSAN_SUPPRESSIONS)
configure_file(${CMAKE_SOURCE_DIR}/cmake/sanitizer_options.cpp.in
  ${CMAKE_BINARY_DIR}/generated/sanitizer_options.cpp @ONLY)
add_library(quillora_sanitizer_options OBJECT ${CMAKE_BINARY_DIR}/generated/sanitizer_options.cpp)
# Every target made after this point links it.
link_libraries(quillora_sanitizer_options)
