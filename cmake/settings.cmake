# The deploy-time settings are compiled in: config/settings.json becomes a C++ string.
set(QUILLORA_SETTINGS_JSON ${CMAKE_SOURCE_DIR}/config/settings.json)
set(QUILLORA_SETTINGS_CPP ${CMAKE_BINARY_DIR}/generated/settings_json.cpp)
add_custom_command(
  OUTPUT ${QUILLORA_SETTINGS_CPP}
  COMMAND ${CMAKE_COMMAND} -DIN=${QUILLORA_SETTINGS_JSON} -DOUT=${QUILLORA_SETTINGS_CPP}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_settings.cmake
  DEPENDS ${QUILLORA_SETTINGS_JSON} ${CMAKE_SOURCE_DIR}/cmake/embed_settings.cmake)
add_library(quillora_settings_json STATIC ${QUILLORA_SETTINGS_CPP})
