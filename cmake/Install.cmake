# cmake --install: the two libraries with their headers, the programs, a CMake
# package (find_package(Vantor) -> Vantor::vantor, Vantor::merrow) and the
# pkg-config files vantor.pc and merrow.pc. Every installed file finds the
# others relative to itself, so the tree may be installed under any prefix
# (cmake --install BUILD --prefix DIR) and moved afterwards.
include(CMakePackageConfigHelpers)

# A path below the prefix as seen from another one, e.g. bin -> lib is "../lib".
function(install_relative out from to)
  if(IS_ABSOLUTE "${from}" OR IS_ABSOLUTE "${to}")
    set(${out} "" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH rel "/${from}" "/${to}")
    string(REGEX REPLACE "/$" "" rel "${rel}")
    set(${out} "${rel}" PARENT_SCOPE)
  endif()
endfunction()

# Every installed binary carries one RUNPATH, the same in the build tree and
# in the install tree, so that nothing is edited at install time: CMake pads a
# build RUNPATH that must later take a longer one with empty entries, and the
# loader reads an empty entry as the current directory.

# Libraries: libvantor.so.1 and libmerrow.so.1, with the unversioned link name.
# libmerrow finds libvantor beside itself.
set_target_properties(merrow PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS vantor merrow EXPORT VantorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The headers at the top of vantor/ are its public ones; its subfolders and the
# other headers of merrow/ are internal.
file(GLOB vantor_public_headers ${PROJECT_SOURCE_DIR}/vantor/*.h)
install(FILES ${vantor_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantor)
# Their system-dependent part, in the form of the system built for.
file(GLOB vantor_system_headers ${VANTOR_SYSTEM_INCLUDE}/vantor/*.h)
install(FILES ${vantor_system_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantor)
install(FILES ${PROJECT_SOURCE_DIR}/merrow/merrow.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/merrow)

# Programs. plcsim links none of the shared libraries and needs no RUNPATH;
# the others find them in build/lib from build/bin, and in the installed
# libdir, relative to themselves.
install(TARGETS plcsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install_relative(bin_to_lib "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_LIBDIR}")
set(program_rpath "$ORIGIN/../lib")
if(NOT bin_to_lib)
  list(APPEND program_rpath "${CMAKE_INSTALL_FULL_LIBDIR}")
elseif(NOT bin_to_lib STREQUAL "../lib")
  list(APPEND program_rpath "$ORIGIN/${bin_to_lib}")
endif()
foreach(program vantor-demo vantorctl vantor-gateway)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "${program_rpath}" BUILD_WITH_INSTALL_RPATH ON)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# CMake package.
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vantor)
install(EXPORT VantorTargets NAMESPACE Vantor:: DESTINATION ${package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VantorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/VantorConfig.cmake
  INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VantorConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/VantorConfig.cmake
  ${PROJECT_BINARY_DIR}/package/VantorConfigVersion.cmake
  DESTINATION ${package_dir})

# pkg-config files: the prefix is where the .pc file lies, so that an install
# under another prefix (--prefix) still points at itself.
install_relative(pc_to_prefix "${CMAKE_INSTALL_LIBDIR}/pkgconfig" "")
if(pc_to_prefix)
  set(PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
else()
  set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
foreach(pc vantor merrow)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/package/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# The example programs of the README, to build against the installed tree.
install(FILES ${PROJECT_SOURCE_DIR}/examples/first_read.c ${PROJECT_SOURCE_DIR}/examples/soft_elements.c
              ${PROJECT_SOURCE_DIR}/examples/batch_list.cpp ${PROJECT_SOURCE_DIR}/examples/worker_image.c
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vantor/examples)
