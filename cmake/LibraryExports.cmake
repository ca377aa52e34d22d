# How the libraries export exactly the calls of their public headers, which
# EXPORT_MAP lists, on each system:
#   Linux    the map is the linker's version script, and the library carries
#            the project's version;
#   Windows  the DLL's export table is derived from the headers, as
#            cmake/WindowsExports.cmake says; DECORATED_SOURCE,
#            BUILDING_DEFINITION and HEADERS serve that alone.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsExports.cmake)
endif()

# library_exports(TARGET EXPORT_MAP DECORATED_SOURCE BUILDING_DEFINITION HEADERS...)
function(library_exports target export_map decorated_source building_definition)
  if(WIN32)
    windows_library_exports(${target} ${export_map} ${decorated_source} ${building_definition} ${ARGN})
  else()
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    # Exactly the documented names: a build type that leaves inline or
    # template code of the standard library visible must not export it.
    target_link_options(${target} PRIVATE -Wl,--version-script=${export_map})
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${export_map})
  endif()
endfunction()
