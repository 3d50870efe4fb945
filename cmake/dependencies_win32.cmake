# The Windows build's libraries: static, from the sysroot tools/windows/sysroot.sh
# builds (the upstream sources of the Debian packages the Linux build uses).
if(NOT WINDOWS_SYSROOT)
  message(FATAL_ERROR "Windows: give -DWINDOWS_SYSROOT=<folder>; tools/windows/build.sh does")
endif()
find_package(Threads REQUIRED)

# add_sysroot_library(NAME LIB... [DEFINES d...] [LINKS l...]): an imported
# target for static libraries found in the sysroot.
function(add_sysroot_library name)
  cmake_parse_arguments(ARG "" "" "DEFINES;LINKS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  foreach(lib ${ARG_UNPARSED_ARGUMENTS})
    find_library(${name}_${lib} NAMES ${lib} PATHS ${WINDOWS_SYSROOT}/lib NO_DEFAULT_PATH REQUIRED)
    target_link_libraries(${name} INTERFACE ${${name}_${lib}})
  endforeach()
  target_include_directories(${name} SYSTEM INTERFACE ${WINDOWS_SYSROOT}/include)
  target_compile_definitions(${name} INTERFACE ${ARG_DEFINES})
  target_link_libraries(${name} INTERFACE ${ARG_LINKS})
endfunction()

add_sysroot_library(win_zlib z)
add_sysroot_library(win_png png16 LINKS win_zlib)
add_sysroot_library(win_jpeg jpeg)
add_sysroot_library(win_webp webp)
add_sysroot_library(win_tiff tiff LINKS win_jpeg win_zlib)
add_sysroot_library(win_openssl ssl crypto LINKS ws2_32 crypt32 user32 advapi32 bcrypt)
add_sysroot_library(win_sqlite SQLiteCpp sqlite3)
add_sysroot_library(win_sodium sodium DEFINES SODIUM_STATIC)
add_sysroot_library(win_nettle nettle)
add_sysroot_library(win_zip zip LINKS win_zlib bcrypt advapi32)
add_sysroot_library(win_utf8proc utf8proc DEFINES UTF8PROC_STATIC)
add_sysroot_library(win_qrencode qrencode)
add_sysroot_library(win_gd gd DEFINES BGDWIN32 NONDLL LINKS win_tiff win_webp win_png win_jpeg win_zlib)
# Compiled like the Linux package, with its features apart from Brotli.
add_sysroot_library(win_httplib httplib DEFINES CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT
  LINKS win_openssl win_zlib ws2_32 crypt32)
# spdlog and fmt in header-only mode, from the host's headers copied there.
add_sysroot_library(win_headers DEFINES SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)

# Asio, header-only, from the host's headers copied there, for the Windows
# version mingw assumes anyway (Asio asks for it); mswsock for its
# accept and connect calls.
add_sysroot_library(win_asio DEFINES ASIO_STANDALONE ASIO_NO_DEPRECATED _WIN32_WINNT=0x0A00 LINKS ws2_32 mswsock)

# A static library comes before those it uses: libgd before the image libraries.
set(CORE_LIBRARIES
  win_sqlite win_headers win_gd win_tiff win_webp win_png win_jpeg win_zlib win_httplib win_sodium win_nettle
  win_qrencode win_utf8proc win_zip win_asio Threads::Threads win_openssl
  winspool gdi32 ws2_32 crypt32 user32 advapi32 shell32 ole32 oleaut32 iphlpapi)

if(ENABLE_GUI)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
  include(${wxWidgets_USE_FILE})
endif()
