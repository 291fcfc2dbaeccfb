# Every library of the build root, found once here under one target name each, so that a
# module's CMakeLists.txt only names what it links.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# core
add_library(pelnor_asio INTERFACE)
target_compile_definitions(pelnor_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(pelnor_asio INTERFACE Threads::Threads)
add_library(pelnor::asio ALIAS pelnor_asio)

find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(CURL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(llama REQUIRED)
find_library(PELNOR_MTMD_LIBRARY mtmd REQUIRED)
find_package(onnxruntime REQUIRED)
find_package(whisper REQUIRED)

# Its pkg-config file links the extensions' library too.
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)

pkg_check_modules(WEBRTC_APM REQUIRED IMPORTED_TARGET webrtc-audio-processing-1)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
pkg_check_modules(OPENCC REQUIRED IMPORTED_TARGET opencc)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# GLib's objects, which libsecret's calls take and give.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET libical)
pkg_check_modules(POCKETSPHINX REQUIRED IMPORTED_TARGET pocketsphinx)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_library(CLD2_LIBRARY cld2 REQUIRED)
find_path(CLD2_INCLUDE_DIR cld2/public/compact_lang_det.h REQUIRED)

# application
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Qml Quick QuickControls2 Svg Multimedia
    Positioning Network DBus Concurrent Test QuickTest)
find_package(QCoro6 REQUIRED COMPONENTS Core)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# tests and benchmarks
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(SQLite3 REQUIRED) # the knowledge base's keyword benchmark compares with FTS5
find_package(Python3 REQUIRED COMPONENTS Interpreter)
