#!/usr/bin/env bash
# Signs a Windows program in place with an Authenticode signature (SHA-256,
# no time stamp: that is left to the release machine), for build.sh and for
# makensis, which signs the setup and its uninstaller with it.
#   tools/windows/authenticode.sh CERT KEY FILE
# CERT: the certificate in PEM (with its chain after it, if any); KEY: its
# private key in PEM, unencrypted.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 CERT KEY FILE" >&2; exit 2; }
cert=$1 key=$2 file=$3
osslsigncode sign -certs "$cert" -key "$key" -h sha256 -n Corvanta \
  -in "$file" -out "$file.signed" >/dev/null
mv -f "$file.signed" "$file"
