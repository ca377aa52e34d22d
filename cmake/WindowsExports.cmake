# The Windows form of a library: a DLL without the lib prefix, beside the
# programs in bin/, with its import library in lib/.
function(windows_library_exports target export_map)
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
  # Bring-up: every symbol of our own objects, none of the static runtime's.
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
endfunction()
