# Cross-building the Windows program with Debian's mingw-w64 (posix threads).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DWINDOWS_SYSROOT=<folder> ...
# WINDOWS_SYSROOT holds the static libraries tools/windows/sysroot.sh builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_HOST}-windres)
set(CMAKE_AR ${MINGW_HOST}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_HOST}-ranlib CACHE FILEPATH "")

# The sysroot is passed on to the compile checks CMake runs.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WINDOWS_SYSROOT)
set(CMAKE_FIND_ROOT_PATH ${WINDOWS_SYSROOT} /usr/${MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: one executable, no runtime DLLs beside it.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
if(WINDOWS_SYSROOT)
  set(wxWidgets_CONFIG_EXECUTABLE ${WINDOWS_SYSROOT}/bin/wx-config)
  set(ENV{PKG_CONFIG_LIBDIR} ${WINDOWS_SYSROOT}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
