#!/usr/bin/env bash
# Builds the static Windows libraries the program links into a sysroot under
# ~/.cache, from the upstream tarballs of Debian's source packages (the
# versions the Linux build uses), and prints the sysroot's folder. The sysroot
# is kept under a key made of the source versions, this script and the
# toolchain file, so a second run only checks the sources.
#
# Sources come through a private apt configuration (deb-src entries for the
# archive the machine already uses); the machine's own apt set-up is not
# touched. apt checks every file against the signed index, and each upstream
# tarball is checked again here against the index's checksum. Debian's patch tarballs are
# not used: some of them are missing from the archive.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HOST=x86_64-w64-mingw32
JOBS=${JOBS:-2}
CACHE=${CORVANTA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta-windows}
TOOLCHAIN=$ROOT/cmake/mingw-w64.cmake

# Source packages built here; zlib comes from Debian's mingw package, the
# header-only libraries from the host's headers.
SOURCES=(libpng1.6 libjpeg-turbo libwebp tiff openssl wxwidgets3.2 sqlite3 sqlitecpp libsodium nettle
  libzip utf8proc qrencode libgd2 cpp-httplib googletest)
HOST_HEADERS=(nlohmann toml.hpp toml CLI kainjow spdlog fmt asio asio.hpp)
HOST_HEADER_PACKAGES=(nlohmann-json3-dev libtoml11-dev libcli11-dev libkainjow-mustache-dev
  libspdlog-dev libfmt-dev libasio-dev libz-mingw-w64-dev g++-mingw-w64-x86-64-posix)

log() { echo "sysroot: $*" >&2; }

# One build at a time per cache: a second caller waits, then finds the
# finished sysroot instead of wiping the one being built.
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9

# ---- private apt configuration for the source packages -----------------------
APTDIR=$CACHE/apt
mkdir -p "$APTDIR/parts" "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial" "$CACHE/dl"
sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$APTDIR/parts/src.sources"
APT=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$APTDIR/parts"
  -o Dir::State::Lists="$APTDIR/lists" -o Dir::Cache="$APTDIR/cache" -o APT::Sandbox::User=root)
apt-get "${APT[@]}" -qq update >&2

# orig_of NAME: the upstream tarball apt would fetch for NAME and its SHA-256,
# as the signed source index gives them (the same sums the .dsc carries; the
# .dsc of some security updates is missing from the archive).
orig_of() {
  apt-get "${APT[@]}" source --print-uris "$1" 2>/dev/null \
    | awk '$2 ~ /\.orig\.tar\.[a-z0-9]+$/ && $4 ~ /^SHA256:/ { print $2, substr($4, 8); exit }'
}

# fetch NAME: downloads the upstream tarball unless already here, checks it
# and prints its path.
fetch() {
  local name=$1 orig sum
  read -r orig sum < <(orig_of "$name") || true
  [ -n "${orig:-}" ] || { log "no source package $name"; exit 1; }
  if [ ! -f "$CACHE/dl/$orig" ]; then
    log "fetching $name"
    # A missing .dsc or Debian patch tarball makes apt report failure although
    # the upstream tarball arrived; the check below decides.
    (cd "$CACHE/dl" && apt-get "${APT[@]}" -q source --download-only "$name" >/dev/null 2>&1) || true
  fi
  [ -f "$CACHE/dl/$orig" ] || { log "$name: upstream tarball not downloaded"; exit 1; }
  echo "$sum  $CACHE/dl/$orig" | sha256sum --quiet -c - >&2 || { log "$orig: checksum differs from the index"; exit 1; }
  echo "$CACHE/dl/$orig"
}

declare -A TARBALL
for s in "${SOURCES[@]}"; do TARBALL[$s]=$(fetch "$s"); done

key=$( {
  for s in "${SOURCES[@]}"; do basename "${TARBALL[$s]}"; done
  dpkg-query -W "${HOST_HEADER_PACKAGES[@]}"
  cat "$0" "$TOOLCHAIN"
} | sha256sum | cut -c1-16)
SYS=$CACHE/sysroot-$key
if [ -f "$SYS/.complete" ]; then
  log "cached: $SYS"
  echo "$SYS"
  exit 0
fi

# ---- build -------------------------------------------------------------------
WORK=$CACHE/work-$key
rm -rf "$WORK" "$SYS"
mkdir -p "$WORK" "$SYS/include" "$SYS/lib"
start=$SECONDS

# Unset whatever the caller's environment says about the host compilers.
unset CC CXX AR RANLIB CFLAGS CXXFLAGS LDFLAGS CPPFLAGS PKG_CONFIG_PATH
export PKG_CONFIG_LIBDIR=$SYS/lib/pkgconfig
CROSS_CC=$HOST-gcc-posix
CROSS_CXX=$HOST-g++-posix
AUTOCONF_ARGS=(--host=$HOST --prefix="$SYS" --disable-shared --enable-static
  CC=$CROSS_CC CXX=$CROSS_CXX AR=$HOST-ar RANLIB=$HOST-ranlib
  CPPFLAGS="-I$SYS/include" LDFLAGS="-L$SYS/lib" CFLAGS=-O2 CXXFLAGS=-O2)
CMAKE_ARGS=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DWINDOWS_SYSROOT="$SYS"
  -DCMAKE_INSTALL_PREFIX="$SYS" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW)

unpack() { # NAME -> source folder
  local d=$WORK/$1
  mkdir -p "$d"
  tar -xf "${TARBALL[$1]}" -C "$d" --strip-components=1
  echo "$d"
}
cmake_build() { # SOURCE_DIR ARGS...
  local src=$1; shift
  cmake -S "$src" -B "$src/_build" "${CMAKE_ARGS[@]}" "$@" >"$src/_build.log" 2>&1 \
    || { tail -40 "$src/_build.log" >&2; exit 1; }
  cmake --build "$src/_build" -j "$JOBS" >>"$src/_build.log" 2>&1 \
    && cmake --install "$src/_build" >>"$src/_build.log" 2>&1 \
    || { tail -40 "$src/_build.log" >&2; exit 1; }
}
quiet() { # LOG COMMAND...: runs COMMAND, showing its log only when it fails
  local logf=$1; shift
  "$@" >>"$logf" 2>&1 || { tail -40 "$logf" >&2; exit 1; }
}
step() { log "$1 ($((SECONDS - start)) s)"; }

step zlib
# Only the static library: an import library in the sysroot would be preferred.
cp /usr/$HOST/include/zlib.h /usr/$HOST/include/zconf.h "$SYS/include/"
cp /usr/$HOST/lib/libz.a "$SYS/lib/"

step "host headers"
for h in "${HOST_HEADERS[@]}"; do cp -r "/usr/include/$h" "$SYS/include/"; done

step libpng
src=$(unpack libpng1.6)
(cd "$src" && quiet "$src/_build.log" ./configure "${AUTOCONF_ARGS[@]}" && quiet "$src/_build.log" make -j"$JOBS" install)

step libjpeg-turbo
src=$(unpack libjpeg-turbo)
# Its own install-folder logic takes a relative library folder from the
# current directory.
cmake_build "$src" -DCMAKE_INSTALL_LIBDIR="$SYS/lib" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_ASM_NASM_COMPILER=nasm -DREQUIRE_SIMD=ON

step openssl
src=$(unpack openssl)
(cd "$src" && quiet "$src/_build.log" ./Configure mingw64 no-shared no-tests no-module no-legacy \
    --cross-compile-prefix=$HOST- --prefix="$SYS" --libdir=lib -O2 CC=gcc-posix CXX=g++-posix \
  && quiet "$src/_build.log" make -j"$JOBS" build_libs && quiet "$src/_build.log" make install_dev)

step sqlite
src=$(unpack sqlite3)
# The amalgamation is made with the host's tools, then cross-compiled.
(cd "$src" && quiet "$src/_build.log" ./configure && quiet "$src/_build.log" make sqlite3.c \
  && quiet "$src/_build.log" $CROSS_CC -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -c sqlite3.c -o sqlite3.o \
  && $HOST-ar rcs "$SYS/lib/libsqlite3.a" sqlite3.o && cp sqlite3.h sqlite3ext.h "$SYS/include/")

step sqlitecpp
src=$(unpack sqlitecpp)
cmake_build "$src" -DSQLITECPP_INTERNAL_SQLITE=OFF -DSQLITECPP_RUN_CPPLINT=OFF -DSQLITECPP_RUN_CPPCHECK=OFF \
  -DSQLITECPP_BUILD_TESTS=OFF -DSQLITECPP_BUILD_EXAMPLES=OFF -DSQLITE_ENABLE_COLUMN_METADATA=ON \
  -DSQLite3_INCLUDE_DIR="$SYS/include" -DSQLite3_LIBRARY="$SYS/lib/libsqlite3.a"

step libsodium
src=$(unpack libsodium)
# The tarball has no configure script, and its autogen.sh downloads files.
(cd "$src" && quiet "$src/_build.log" autoreconf -if \
  && quiet "$src/_build.log" ./configure "${AUTOCONF_ARGS[@]}" --disable-pie --disable-ssp \
  && quiet "$src/_build.log" make -j"$JOBS" install)

step nettle
src=$(unpack nettle)
# Only the block ciphers are used; the default flags add -ggdb3 (a 9 MB library).
(cd "$src" && quiet "$src/_build.log" ./configure "${AUTOCONF_ARGS[@]}" --disable-public-key \
    --disable-documentation --disable-openssl --disable-fat \
  && quiet "$src/_build.log" make -j"$JOBS" libnettle.a CFLAGS=-O2 \
  && quiet "$src/_build.log" make install-headers && cp libnettle.a "$SYS/lib/")

step libzip
src=$(unpack libzip)
cmake_build "$src" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
  -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
  -DZLIB_INCLUDE_DIR="$SYS/include" -DZLIB_LIBRARY="$SYS/lib/libz.a"

step utf8proc
src=$(unpack utf8proc)
cmake_build "$src"

step qrencode
src=$(unpack qrencode)
cmake_build "$src" -DWITH_TOOLS=NO -DWITH_TESTS=NO

step libwebp
src=$(unpack libwebp)
cmake_build "$src" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
  -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
  -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF

step libtiff
src=$(unpack tiff)
# Deflate and JPEG compression, as the pictures phones send need; no tools.
cmake_build "$src" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF \
  -Dzlib=ON -Djpeg=ON -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF \
  -DZLIB_INCLUDE_DIR="$SYS/include" -DZLIB_LIBRARY="$SYS/lib/libz.a" \
  -DJPEG_INCLUDE_DIR="$SYS/include" -DJPEG_LIBRARY="$SYS/lib/libjpeg.a"

step libgd
src=$(unpack libgd2)
# Every picture format the Linux package reads from a phone: PNG, JPEG,
# WebP and TIFF beside its own GIF and BMP.
# Its example programs (linked as C++) name libtiff after libjpeg and zlib,
# which libtiff uses: both again at the end of every link.
gd_link_end="$SYS/lib/libjpeg.a $SYS/lib/libz.a -lkernel32 -luser32 -lgdi32 -ladvapi32"
cmake_build "$src" -DBUILD_STATIC_LIBS=ON -DENABLE_PNG=ON -DENABLE_JPEG=ON -DENABLE_WEBP=ON -DENABLE_TIFF=ON \
  -DCMAKE_C_FLAGS="-I$SYS/include" -DCMAKE_CXX_STANDARD_LIBRARIES="$gd_link_end" \
  -DZLIB_INCLUDE_DIR="$SYS/include" -DZLIB_LIBRARY="$SYS/lib/libz.a" \
  -DPNG_PNG_INCLUDE_DIR="$SYS/include" -DPNG_LIBRARY="$SYS/lib/libpng16.a" \
  -DJPEG_INCLUDE_DIR="$SYS/include" -DJPEG_LIBRARY="$SYS/lib/libjpeg.a" \
  -DWEBP_INCLUDE_DIR="$SYS/include/webp" -DWEBP_LIBRARY="$SYS/lib/libwebp.a" \
  -DTIFF_INCLUDE_DIR="$SYS/include" -DTIFF_LIBRARY="$SYS/lib/libtiff.a"

step cpp-httplib
src=$(unpack cpp-httplib)
# Debian's Linux package is a compiled library; here the upstream header is
# split the same way (its own split.py) and compiled once, with the Linux
# package's features apart from Brotli: a header-only cpp-httplib costs every
# file that includes it as much as the library itself.
(cd "$src" && quiet "$src/_build.log" python3 "$src/split.py" -o out \
  && quiet "$src/_build.log" $CROSS_CXX -std=c++20 -O2 -DCPPHTTPLIB_OPENSSL_SUPPORT -DCPPHTTPLIB_ZLIB_SUPPORT \
    -I"$SYS/include" -Iout -c out/httplib.cc -o httplib.o \
  && $HOST-ar rcs "$SYS/lib/libhttplib.a" httplib.o && cp out/httplib.h "$SYS/include/")

step googletest
src=$(unpack googletest)
cmake_build "$src" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

step wxwidgets
src=$(unpack wxwidgets3.2)
# The MSW port with the sysroot's image libraries; Debian's repack has no
# bundled TIFF or expat, and nothing here needs XML, HTML or sockets.
mkdir -p "$src/_build"
(cd "$src/_build" && quiet "$src/_build.log" ../configure --host=$HOST --prefix="$SYS" \
    CC=$CROSS_CC CXX=$CROSS_CXX AR=$HOST-ar RANLIB=$HOST-ranlib CPPFLAGS="-I$SYS/include" LDFLAGS="-L$SYS/lib" \
    --with-msw --disable-shared --with-zlib=sys --with-libpng=sys --with-libjpeg=sys --without-libtiff \
    --without-expat --without-liblzma --without-opengl --disable-xrc --disable-webview --disable-mediactrl \
    --disable-html --disable-htmlhelp --disable-richtext --disable-stc --disable-aui --disable-propgrid \
    --disable-ribbon --disable-debugreport --disable-sockets --disable-webrequest --disable-protocols \
    --disable-url --disable-fs_inet --disable-tests --enable-precomp-headers \
  && quiet "$src/_build.log" make -j"$JOBS" && quiet "$src/_build.log" make install)

rm -rf "$WORK"
touch "$SYS/.complete"
step "done: $SYS"
echo "$SYS"
