# add_import_library(NAME DEF_FILE DLL_NAME): an interface library NAME that
# links the import library which dlltool makes from DEF_FILE, so that what
# links it binds the listed functions to DLL_NAME when it is loaded.
function(add_import_library name def dll)
  set(library ${CMAKE_CURRENT_BINARY_DIR}/lib${name}.a)
  add_custom_command(
    OUTPUT ${library}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${dll} --output-lib ${library}
    DEPENDS ${def}
    COMMENT "Import library for ${dll} from ${def}"
    VERBATIM)
  add_custom_target(${name}_file DEPENDS ${library})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${library})
  add_dependencies(${name} ${name}_file)
endfunction()
