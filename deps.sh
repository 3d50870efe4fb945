#!/usr/bin/env bash
# Installs the Debian packages the program needs: `deps.sh run` for building
# and running it, `deps.sh test` for the tests as well. As root it installs
# what is missing; otherwise it prints the one apt-get line to run.
set -euo pipefail

RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libcpp-httplib-dev libasio-dev libssl-dev nlohmann-json3-dev libkainjow-mustache-dev
  libsqlite3-dev libsqlitecpp-dev sqlite3 libsodium-dev libtoml11-dev libcli11-dev libspdlog-dev
  libpng-dev libjpeg-dev zlib1g-dev libqrencode-dev nettle-dev libutf8proc-dev libzip-dev libgd-dev libtiff-dev
  libcups2-dev libwxgtk3.2-dev
)
TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev socat clang libclang-rt-14-dev
  xvfb xauth openbox trayer x11-utils libx11-dev imagemagick fonts-wqy-microhei
  cups cups-client poppler-utils g++-mingw-w64-x86-64-posix openssl
  chromium fonts-dejavu-core iproute2 util-linux
  wine wine64 libz-mingw-w64-dev nasm tcl autoconf automake libtool zip nsis osslsigncode xdotool
  libfuse3-dev fuse3
)

packages=("${RUN_PACKAGES[@]}")
if [ "${1:-run}" = test ]; then
  packages+=("${TEST_PACKAGES[@]}")
  # Node.js may already come with its own npm from outside Debian, and
  # Debian's npm package conflicts with that: ask for it only when missing.
  command -v npm >/dev/null || packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Some packages are missing. Run as root:"
  echo "  apt-get update && $line"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
