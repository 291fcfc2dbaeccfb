# The engines that the program opens on first use rather than at start (runtime/EngineLibrary.h).
# Each is a target pelnor::<engine> that a module links: a test program gets the engine's own
# libraries, a program with the property PELNOR_LAZY_ENGINES the stand-ins of their C
# functions (pelnor-lazy-engines, written by tools/lazy/lazy_stubs.py), so that the loader
# maps the engine only when the program first calls it. Each engine's soname is the compile
# definition <DEFINE> (its libraries' sonames, separated by ':'), for the code that opens it
# before its first call.

enable_language(ASM)
set(pelnor_lazy_files "")
# Every engine library's soname, for the licences document of the program that opens them.
set(PELNOR_ENGINE_SONAMES "")

# pelnor_engine(NAME DEFINE TARGETS targets... FILES files...)
# FILES are the engine's shared libraries, whose functions get stand-ins.
function(pelnor_engine name define)
    cmake_parse_arguments(E "" "" "TARGETS;FILES" ${ARGN})
    add_library(pelnor_engine_${name} INTERFACE)
    add_library(pelnor::${name} ALIAS pelnor_engine_${name})
    set(lazy "$<BOOL:$<TARGET_PROPERTY:PELNOR_LAZY_ENGINES>>")
    foreach(target IN LISTS E_TARGETS)
        target_link_libraries(pelnor_engine_${name} INTERFACE "$<$<NOT:${lazy}>:${target}>")
        if(TARGET ${target})
            # The headers, whichever is linked.
            target_include_directories(pelnor_engine_${name} SYSTEM INTERFACE
                $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
        endif()
    endforeach()
    target_link_libraries(pelnor_engine_${name} INTERFACE "$<${lazy}:pelnor-lazy-engines>")
    set(sonames "")
    foreach(file IN LISTS E_FILES)
        execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE dynamic
            COMMAND_ERROR_IS_FATAL ANY)
        if(NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
            message(FATAL_ERROR "${file} has no soname")
        endif()
        list(APPEND sonames ${CMAKE_MATCH_1})
    endforeach()
    set(PELNOR_ENGINE_SONAMES ${PELNOR_ENGINE_SONAMES} ${sonames} PARENT_SCOPE)
    list(JOIN sonames ":" sonames)
    target_compile_definitions(pelnor_engine_${name} INTERFACE ${define}="${sonames}")
    set(pelnor_lazy_files ${pelnor_lazy_files} ${E_FILES} PARENT_SCOPE)
endfunction()

function(pelnor_location out target)
    get_target_property(file ${target} LOCATION)
    set(${out} ${file} PARENT_SCOPE)
endfunction()

pelnor_location(onnxruntime_file onnxruntime::onnxruntime)
pelnor_engine(onnxruntime PELNOR_ONNXRUNTIME_LIBRARY
    TARGETS onnxruntime::onnxruntime FILES ${onnxruntime_file})

pelnor_location(llama_file llama)
pelnor_location(ggml_file ggml::ggml)
pelnor_location(ggml_base_file ggml::ggml-base)
pelnor_engine(llama PELNOR_LLAMA_LIBRARY TARGETS llama ${PELNOR_MTMD_LIBRARY}
    FILES ${llama_file} ${PELNOR_MTMD_LIBRARY} ${ggml_file} ${ggml_base_file})

pelnor_location(whisper_file whisper)
pelnor_engine(whisper PELNOR_WHISPER_LIBRARY TARGETS whisper
    FILES ${whisper_file} ${ggml_file} ${ggml_base_file})

pelnor_engine(ffmpeg PELNOR_FFMPEG_LIBRARY TARGETS PkgConfig::FFMPEG FILES ${FFMPEG_LINK_LIBRARIES})

pelnor_engine(pocketsphinx PELNOR_POCKETSPHINX_LIBRARY TARGETS PkgConfig::POCKETSPHINX
    FILES ${POCKETSPHINX_LINK_LIBRARIES})

list(REMOVE_DUPLICATES pelnor_lazy_files)
list(REMOVE_DUPLICATES PELNOR_ENGINE_SONAMES)
set(stubs ${CMAKE_BINARY_DIR}/lazy/engine_stubs.S)
add_custom_command(OUTPUT ${stubs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lazy
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/lazy/lazy_stubs.py ${stubs}
        ${pelnor_lazy_files}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/lazy/lazy_stubs.py ${pelnor_lazy_files}
    COMMENT "Writing the engines' stand-ins"
    VERBATIM)
add_library(pelnor-lazy-engines STATIC ${stubs})
target_link_libraries(pelnor-lazy-engines PUBLIC pelnor-core-runtime)
