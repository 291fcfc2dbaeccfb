# The engines, and the other libraries that the start window does not need, that the program
# opens on first use rather than at start (runtime/EngineLibrary.h). Each is a target
# pelnor::<engine> that a module links: a test program gets the engine's own libraries, a
# program with the property PELNOR_LAZY_ENGINES the stand-ins of their C functions
# (pelnor-lazy-engines, written by tools/lazy/lazy_stubs.py), so that the loader maps the
# engine only when the program first calls it. Each engine's soname is the compile definition
# <DEFINE> (its libraries' sonames, separated by ':'), for the code that opens it before its
# first call.
#
# A C++ library gets a small shared library of this tree with a C interface over it (BUILT),
# which is what the stand-ins open: it is built into PELNOR_ENGINE_DIR and installed beside the
# program, which finds it there.

enable_language(ASM)
set(pelnor_lazy_files "")
set(pelnor_lazy_built "")
# Every engine library's soname, for the licences document of the program that opens them.
set(PELNOR_ENGINE_SONAMES "")
set(PELNOR_ENGINE_DIR ${CMAKE_BINARY_DIR}/engines)
# The libraries of this tree that the stand-ins open, for the install.
set(PELNOR_BUILT_ENGINES "")

# pelnor_engine(NAME DEFINE TARGETS targets... FILES files...)
# pelnor_engine(NAME DEFINE BUILT target WRAPS files...)
# FILES are the engine's shared libraries, whose functions get stand-ins. BUILT is a shared
# library of this tree (made later, in its own folder), whose functions get stand-ins; WRAPS are
# the libraries it is built on, which the licences document names.
function(pelnor_engine name define)
    cmake_parse_arguments(E "" "BUILT" "TARGETS;FILES;WRAPS" ${ARGN})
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
    if(E_BUILT)
        target_link_libraries(pelnor_engine_${name} INTERFACE "$<$<NOT:${lazy}>:${E_BUILT}>")
        target_include_directories(pelnor_engine_${name} INTERFACE
            $<TARGET_PROPERTY:${E_BUILT},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(pelnor_engine_${name} INTERFACE
            ${define}="$<TARGET_SONAME_FILE_NAME:${E_BUILT}>")
        set(pelnor_lazy_files ${pelnor_lazy_files} $<TARGET_FILE:${E_BUILT}> PARENT_SCOPE)
        set(pelnor_lazy_built ${pelnor_lazy_built} ${E_BUILT} PARENT_SCOPE)
        set(PELNOR_BUILT_ENGINES ${PELNOR_BUILT_ENGINES} ${E_BUILT} PARENT_SCOPE)
        set(E_FILES ${E_WRAPS})
    endif()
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
    if(NOT E_BUILT)
        list(JOIN sonames ":" sonames)
        target_compile_definitions(pelnor_engine_${name} INTERFACE ${define}="${sonames}")
        set(pelnor_lazy_files ${pelnor_lazy_files} ${E_FILES} PARENT_SCOPE)
    endif()
endfunction()

# The path of each of `libraries` (full paths, as pkg-config gives them) whose file name
# begins with one of `names` followed by ".so".
function(pelnor_pick out libraries)
    set(picked "")
    foreach(library IN LISTS libraries)
        cmake_path(GET library FILENAME file)
        foreach(name IN LISTS ARGN)
            if(file MATCHES "^${name}\\.so")
                list(APPEND picked ${library})
            endif()
        endforeach()
    endforeach()
    set(${out} ${picked} PARENT_SCOPE)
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

# The sound server's client (and with it libsndfile and its codecs), the Secret Service's, the
# HTTP client, the Markdown parser, the calendar files' parser and the Chinese converter: the
# start window needs none of them.
pelnor_engine(pulse PELNOR_PULSE_LIBRARY TARGETS PkgConfig::PULSE FILES ${PULSE_LINK_LIBRARIES})

pelnor_pick(secret_file "${LIBSECRET_LINK_LIBRARIES}" libsecret-1)
pelnor_engine(secret PELNOR_SECRET_LIBRARY TARGETS PkgConfig::LIBSECRET FILES ${secret_file})

pelnor_location(curl_file CURL::libcurl)
pelnor_engine(curl PELNOR_CURL_LIBRARY TARGETS CURL::libcurl FILES ${curl_file})

pelnor_engine(cmark PELNOR_CMARK_LIBRARY TARGETS PkgConfig::CMARK_GFM FILES ${CMARK_GFM_LINK_LIBRARIES})

pelnor_pick(ical_file "${LIBICAL_LINK_LIBRARIES}" libical)
pelnor_engine(ical PELNOR_ICAL_LIBRARY TARGETS PkgConfig::LIBICAL FILES ${ical_file})

pelnor_engine(opencc PELNOR_OPENCC_LIBRARY TARGETS PkgConfig::OPENCC FILES ${OPENCC_LINK_LIBRARIES})

# The echo canceller's WebRTC module and the language detector: C++ libraries, each behind a
# library of this tree (echo/apm/, platform/language/cld2/).
pelnor_pick(webrtc_file "${WEBRTC_APM_LINK_LIBRARIES}" libwebrtc-audio-processing-1)
pelnor_engine(apm PELNOR_APM_LIBRARY BUILT pelnor-apm WRAPS ${webrtc_file})
pelnor_engine(cld2 PELNOR_CLD2_LIBRARY BUILT pelnor-cld2 WRAPS ${CLD2_LIBRARY})

list(REMOVE_DUPLICATES pelnor_lazy_files)
list(REMOVE_DUPLICATES PELNOR_ENGINE_SONAMES)
set(stubs ${CMAKE_BINARY_DIR}/lazy/engine_stubs.S)
add_custom_command(OUTPUT ${stubs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lazy
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/lazy/lazy_stubs.py ${stubs}
        ${pelnor_lazy_files}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/lazy/lazy_stubs.py ${pelnor_lazy_files} ${pelnor_lazy_built}
    COMMENT "Writing the engines' stand-ins"
    VERBATIM)
add_library(pelnor-lazy-engines STATIC ${stubs})
target_link_libraries(pelnor-lazy-engines PUBLIC pelnor-core-runtime)
