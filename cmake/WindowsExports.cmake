# The Windows form of a library: a DLL without the lib prefix, beside the
# programs in bin/, exporting exactly what hosts built with Microsoft's
# compiler import. Its .def is derived at build time from the public headers
# (cmake/windows/derive_exports.sh): the plain names of the Linux export map,
# and each decorated call under Microsoft's decoration, an alias of the
# MinGW-compiled call. Two import libraries go to lib/:
#   NAME.lib       the export names, for hosts built with Microsoft's compiler
#                  (made by llvm-dlltool: on i686 the linker's own import
#                  library would prefix the decorated names with an underscore)
#   NAME.dll.a     MinGW's names of the same calls, bound to the export names,
#                  which our own programs, tests and merrow.dll link against.
find_program(VANTOR_MSVC_CLANG NAMES clang++ clang REQUIRED)
find_program(VANTOR_LLVM_NM NAMES llvm-nm REQUIRED)
find_program(VANTOR_LLVM_UNDNAME NAMES llvm-undname REQUIRED)
find_program(VANTOR_LLVM_DLLTOOL NAMES llvm-dlltool REQUIRED)
find_program(VANTOR_CXXFILT NAMES c++filt llvm-cxxfilt REQUIRED)

# windows_library_exports(TARGET EXPORT_MAP DECORATED_SOURCE BUILDING_DEFINITION HEADERS...)
#   DECORATED_SOURCE references every decorated call of the public HEADERS;
#   BUILDING_DEFINITION is the library's own (the declarations it is built with).
function(windows_library_exports target export_map decorated_source building_definition)
  set(headers ${ARGN})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(arch x86_64)
    set(machine i386:x86-64)
  else()
    set(arch i686)
    set(machine i386)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports)
  set(derive ${PROJECT_SOURCE_DIR}/cmake/windows/derive_exports.sh)
  add_custom_command(
    OUTPUT ${out}.stamp
    BYPRODUCTS ${out}.def ${out}.msvc.def ${out}.mingw.def ${out}.exports
    COMMAND bash ${derive} ${arch} ${target}.dll ${export_map} ${decorated_source} ${out}
            ${VANTOR_MSVC_CLANG} ${CMAKE_CXX_COMPILER} ${VANTOR_LLVM_NM} ${VANTOR_LLVM_UNDNAME} ${VANTOR_CXXFILT}
            -- -D${building_definition} -I${PROJECT_SOURCE_DIR} -I${VANTOR_SYSTEM_INCLUDE}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}.stamp
    DEPENDS ${derive} ${export_map} ${decorated_source} ${headers}
    COMMENT "Deriving the export table of ${target}.dll"
    VERBATIM)
  add_custom_target(${target}_export_table DEPENDS ${out}.stamp)
  add_dependencies(${target} ${target}_export_table)

  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a"
                                             EXPORT_TABLE ${out}.exports)
  # The linker reads the .def among its inputs; nothing else is exported,
  # nor anything of the static runtime.
  target_link_options(${target} PRIVATE ${out}.def -Wl,--exclude-libs,ALL)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${out}.def)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${VANTOR_LLVM_DLLTOOL} -m ${machine} -d ${out}.msvc.def -D ${target}.dll
            -l $<TARGET_LINKER_FILE_DIR:${target}>/${target}.lib
    COMMAND ${CMAKE_DLLTOOL} -d ${out}.mingw.def -D ${target}.dll -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
