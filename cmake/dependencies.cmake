# Every dependency comes from Debian's packages; see deps.sh for the list.
# Windows takes them from its own sysroot (tools/windows/build.sh).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/dependencies_win32.cmake)
  return()
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(spdlog REQUIRED)
find_package(toml11 REQUIRED)
find_package(CLI11 REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
# The outside-service client builds its own certificate store.
find_package(OpenSSL 3 REQUIRED)

# cpp-httplib is a compiled library in Debian; its pkg-config flags change the
# class layout (CPPHTTPLIB_OPENSSL_SUPPORT and friends), so take them from there.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
# find_package(libzip) needs the zipcmp/zipmerge/ziptool packages on Debian 12.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

# Asio (standalone, header-only): the HTTP service's connection loop.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio_headers INTERFACE)
target_include_directories(asio_headers SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(asio_headers INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)

find_path(KAINJOW_MUSTACHE_INCLUDE_DIR kainjow/mustache.hpp REQUIRED)
add_library(kainjow_mustache INTERFACE)
target_include_directories(kainjow_mustache SYSTEM INTERFACE ${KAINJOW_MUSTACHE_INCLUDE_DIR})

set(CORE_LIBRARIES
  SQLiteCpp SQLite::SQLite3 nlohmann_json::nlohmann_json spdlog::spdlog
  toml11::toml11 CLI11::CLI11 PNG::PNG JPEG::JPEG ZLIB::ZLIB
  PkgConfig::HTTPLIB PkgConfig::SODIUM PkgConfig::NETTLE PkgConfig::QRENCODE
  PkgConfig::UTF8PROC PkgConfig::LIBZIP kainjow_mustache asio_headers Threads::Threads
  OpenSSL::SSL OpenSSL::Crypto)

# Pictures in formats beyond PNG and JPEG (BMP, GIF, WebP); TIFF through
# libtiff itself, a strip at a time.
pkg_check_modules(GD REQUIRED IMPORTED_TARGET gdlib)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
list(APPEND CORE_LIBRARIES PkgConfig::GD PkgConfig::TIFF)

# The system printer on Linux: CUPS (no pkg-config file on Debian).
find_package(Cups REQUIRED)
list(APPEND CORE_LIBRARIES Cups::Cups)

if(ENABLE_GUI)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
  include(${wxWidgets_USE_FILE})
endif()
