# Helpers that every module's CMakeLists.txt uses, so that a module is one short file.

function(pelnor_warnings target)
    # Designated initializers that leave defaulted members out are intended, not a slip.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
    if(PELNOR_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# The compile options of a test program's own code. In the optimized builds it is compiled at
# -O1, which takes a good part less time than -O2: the code under test, in the libraries the
# program links, stays as optimized as the program ships it. Every program compiles with
# -pthread, which only some of the libraries they link ask for, so that its definitions match
# the precompiled headers' (tests/support/CMakeLists.txt).
function(pelnor_test_options target)
    pelnor_warnings(${target})
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1> -pthread)
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(pelnor_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# pelnor_module(TARGET UMBRELLA INCLUDE_ROOT [LINK libs...] [EXCLUDE regex])
# A static library of every .cpp file under the current folder, joined to the umbrella
# interface library (pelnor-core, speech, corvela) that programs and tests link.
function(pelnor_module target umbrella include_root)
    cmake_parse_arguments(M "" "EXCLUDE" "LINK" ${ARGN})
    # The headers are listed too, so that a header that gains Q_OBJECT in an existing build
    # is given to moc without a clean rebuild.
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(M_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${M_EXCLUDE}")
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${include_root})
    target_link_libraries(${target} PUBLIC ${M_LINK})
    pelnor_warnings(${target})
    target_link_libraries(${umbrella} INTERFACE ${target})
endfunction()

# pelnor_engine_library(TARGET SOURCES files... LINK libs...)
# A shared library of this tree with a C interface over a C++ library, which the program opens
# on first use (cmake/PelnorEngines.cmake): built into PELNOR_ENGINE_DIR, where the program
# finds it, as it finds it beside itself once installed.
function(pelnor_engine_library target)
    cmake_parse_arguments(L "" "" "SOURCES;LINK" ${ARGN})
    add_library(${target} SHARED ${L_SOURCES})
    target_link_libraries(${target} PUBLIC ${L_LINK})
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PELNOR_ENGINE_DIR})
    pelnor_warnings(${target})
endfunction()

# pelnor_test(NAME SOURCES files... LINK libs... [LABELS labels...])
# One GoogleTest program, its cases registered with CTest one by one.
function(pelnor_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LINK;LABELS" ${ARGN})
    if(NOT T_SOURCES)
        file(GLOB_RECURSE T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LINK} pelnor-test-support GTest::gmock_main)
    pelnor_test_options(${name})
    # The precompiled common headers (tests/support/CMakeLists.txt).
    if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests/(pelnor-core|speech)/")
        target_precompile_headers(${name} REUSE_FROM pelnor-test-pch)
    else()
        target_precompile_headers(${name} REUSE_FROM pelnor-test-pch-qt)
    endif()
    add_dependencies(${name} test-models)
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    # The built-in model hub is a public service: a test that names no hub of its own meets
    # an address that never resolves, never the network. A test's time limit is the one
    # tools/test.sh gives each build, so that the sanitized build's longer waits can end.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "REGISTRY_URL=https://hub.pelnor.invalid")
endfunction()

# pelnor_fuzz_target(NAME SOURCES files... LINK libs... CORPUS folder)
# A fuzz target (LLVMFuzzerTestOneInput in SOURCES): the program NAME replays every file of
# the seed corpus as the test NAME_corpus, and a fuzzing build (PELNOR_FUZZ) adds the
# libFuzzer program libfuzzer_NAME (one of the target fuzz-programs), run by hand:
# libfuzzer_NAME -max_total_time=600 CORPUS.
function(pelnor_fuzz_target name)
    cmake_parse_arguments(F "" "CORPUS" "SOURCES;LINK" ${ARGN})
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
    target_link_libraries(${name} PRIVATE ${F_LINK})
    pelnor_warnings(${name})
    add_test(NAME ${name}_corpus COMMAND ${name} ${F_CORPUS})
    set_tests_properties(${name}_corpus PROPERTIES LABELS unit TIMEOUT 300)
    if(PELNOR_FUZZ)
        add_executable(libfuzzer_${name} ${F_SOURCES})
        target_link_libraries(libfuzzer_${name} PRIVATE ${F_LINK})
        target_link_options(libfuzzer_${name} PRIVATE -fsanitize=fuzzer)
        add_dependencies(fuzz-programs libfuzzer_${name})
    endif()
endfunction()

# pelnor_screens(TARGET URI uri [LINK libs...] [DEPENDENCIES uris...] QML_FILES files...
#                [RESOURCES files...])
# An area's screens, called from Corvela/<area>/CMakeLists.txt: the library TARGET of the view
# models and list models in screens/ (registered with QML_ELEMENT) and its QML module `uri`
# (Pelnor.<Area>) of the files in qml/. Programs and tests link TARGET-qml, the module's
# plugin, which brings the library and registers its types and files by itself; they load a
# screen by its module and type name, never by a file path.
function(pelnor_screens target)
    cmake_parse_arguments(S "" "URI" "LINK;DEPENDENCIES;QML_FILES;RESOURCES" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/screens/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/screens/*.h)
    add_library(${target} STATIC ${sources})
    # The type registration includes each header by its file name.
    target_include_directories(${target} PUBLIC ${CORVELA_INCLUDE}
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/screens)
    target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Qml corvela-binding ${S_LINK})
    pelnor_warnings(${target})
    target_link_libraries(corvela INTERFACE ${target})
    string(REPLACE "." "/" folder ${S_URI})
    qt_policy(SET QTP0001 NEW)
    qt_policy(SET QTP0004 NEW)
    qt_add_qml_module(${target}
        URI ${S_URI}
        VERSION 1.0
        PLUGIN_TARGET ${target}-qml
        DEPENDENCIES QtQuick ${S_DEPENDENCIES}
        OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/${folder}
        QML_FILES ${S_QML_FILES}
        RESOURCES ${S_RESOURCES})
endfunction()
