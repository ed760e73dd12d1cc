# Export tables of our libcef.dll builds, made from the loader's list of
# required exports (engine/cef_exports.h) and from what a library's own
# objects define, so that no build names an export a second time.
include_guard(GLOBAL)

# The required names, one space apart: the list expanded by the preprocessor.
set(REQUIRED_EXPORTS_FILE ${CMAKE_BINARY_DIR}/required_exports.txt)
add_custom_command(
  OUTPUT ${REQUIRED_EXPORTS_FILE}
  COMMAND ${CMAKE_C_COMPILER} -E -P -x c -I${CMAKE_SOURCE_DIR}
          ${CMAKE_SOURCE_DIR}/cmake/required_exports.in -o ${REQUIRED_EXPORTS_FILE}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/required_exports.in
          ${CMAKE_SOURCE_DIR}/engine/cef_exports.h
  COMMENT "Listing the engine's required exports")
add_custom_target(required_exports DEPENDS ${REQUIRED_EXPORTS_FILE})

# Writes OUTPUT from the required exports and the global symbols that the
# objects of OBJECTS_TARGET define:
#   FORMAT stubs    a line TE_STUB(name) for each required name they lack;
#   FORMAT forward  a .def exporting what they define and forwarding the rest
#                   to the DLL named by FORWARD_TO.
# Names in OMIT get no line at all.
function(engine_export_table)
  cmake_parse_arguments(T "" "OUTPUT;OBJECTS_TARGET;FORMAT;FORWARD_TO" "OMIT" ${ARGN})
  add_custom_command(
    OUTPUT ${T_OUTPUT}
    COMMAND ${CMAKE_COMMAND}
            -DNM=${CMAKE_NM}
            -DNAMES=${CMAKE_BINARY_DIR}/required_exports.txt
            "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${T_OBJECTS_TARGET}>,|>"
            -DFORMAT=${T_FORMAT}
            -DFORWARD_TO=${T_FORWARD_TO}
            "-DOMIT=${T_OMIT}"
            -DOUTPUT=${T_OUTPUT}
            -P ${CMAKE_SOURCE_DIR}/cmake/write_export_table.cmake
    DEPENDS required_exports ${CMAKE_BINARY_DIR}/required_exports.txt
            ${CMAKE_SOURCE_DIR}/cmake/write_export_table.cmake
            ${T_OBJECTS_TARGET} $<TARGET_OBJECTS:${T_OBJECTS_TARGET}>
    COMMAND_EXPAND_LISTS VERBATIM
    COMMENT "Writing ${T_OUTPUT}")
endfunction()
