# The program's own Qt plugins: the parts whose Qt libraries the start does not need (Qt
# Multimedia for playback, Qt Positioning for the location), opened on first use through
# ProgramPlugin (Corvela/platform/plugins). Each is built beside the program and installed
# beside it, where ProgramPlugin looks; the program's licences name what they link.

include(GNUInstallDirs)
set(PELNOR_PLUGIN_DIR ${CMAKE_BINARY_DIR}/Corvela/shell)

# pelnor_plugin(TARGET SOURCES files... LINK libs...)
# A plugin file TARGET.so of SOURCES. It links no library of the program's own: what the
# program and the plugin share lives in headers (the stand-in's interface), so that no code or
# static data of the program exists twice in the process.
function(pelnor_plugin target)
    cmake_parse_arguments(P "" "" "SOURCES;LINK" ${ARGN})
    add_library(${target} MODULE ${P_SOURCES})
    target_include_directories(${target} PRIVATE ${CORVELA_INCLUDE})
    target_link_libraries(${target} PRIVATE ${P_LINK})
    set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${PELNOR_PLUGIN_DIR})
    pelnor_warnings(${target})
    install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pelnor)
    set_property(GLOBAL APPEND PROPERTY PELNOR_PLUGINS ${target})
endfunction()
