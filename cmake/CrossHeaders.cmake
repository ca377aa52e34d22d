# A cross build takes the header-only CLI11 and nlohmann-json from the
# build machine's packages, through a folder that holds only them: letting
# /usr/include into the cross compile would bring Linux's system headers.
set(CROSS_HEADERS ${CMAKE_BINARY_DIR}/cross-headers)
file(MAKE_DIRECTORY ${CROSS_HEADERS})
foreach(dir CLI nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup windows")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${CROSS_HEADERS}/${dir} SYMBOLIC)
endforeach()

add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${CROSS_HEADERS})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${CROSS_HEADERS})
set(CLI11_FOUND TRUE)
set(nlohmann_json_FOUND TRUE)
