#!/bin/bash
# build.sh --authenticode with a throwaway test CA: Corvanta.exe, the setup
# and the uninstaller the setup writes carry signatures that osslsigncode
# verifies against that CA, and the build without a certificate is left as
# it was. The packages go to a folder of their own; the uninstaller is
# taken from a silent install into the wine prefix, removed again after.
# usage: tests/windows/authenticode.sh   (after tools/windows/build.sh)
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
out=$src/build/windows
export WINEPREFIX=${WINEPREFIX:-$out/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d "$out/authenticode.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
[ -f "$WINEPREFIX/system.reg" ] || wine wineboot --init >/dev/null 2>&1

# The test CA and a code-signing certificate it issued.
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Corvanta test CA" \
  -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -keyout code.key -out code.csr -subj "/CN=Corvanta test signer" >/dev/null 2>&1
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >code.ext
openssl x509 -req -in code.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile code.ext \
  -out code.pem >/dev/null 2>&1

PACKAGE_DIR=$work/signed "$src/tools/windows/build.sh" --authenticode code.pem code.key >build.log 2>&1 ||
  { tail -20 build.log; exit 1; }
setup=$(ls "$work"/signed/Corvanta-*-setup.exe)
exe=$(ls "$work"/signed/stage/*/Corvanta.exe)

# The uninstaller exists only once the setup has written it.
folder='C:\authenticode-test'
wine "$setup" /S /NODESKTOP "/D=$folder"
uninstaller=$(winepath -u "$folder\\Uninstall.exe")
cp "$uninstaller" "$work/Uninstall.exe"
wine "$folder\\Uninstall.exe" /S /REMOVEDATA
for _ in $(seq 100); do [ -e "$uninstaller" ] || break; sleep 0.1; done

failed=0
for file in "$exe" "$setup" "$work/Uninstall.exe"; do
  if said=$(osslsigncode verify -CAfile ca.pem -in "$file" 2>&1) && grep -q 'Signature verification: ok' <<<"$said" &&
    grep -q 'Corvanta test signer' <<<"$said"; then
    echo "authenticode: $(basename "$file") signed and verified"
  else
    echo "authenticode: $(basename "$file") NOT verified:"; echo "$said" | tail -15
    failed=1
  fi
done
# The build's own packages, made without a certificate, carry no signature.
for file in "$out"/Corvanta-*-setup.exe "$out"/stage/*/Corvanta.exe; do
  if osslsigncode verify -in "$file" >/dev/null 2>&1 ||
    osslsigncode extract-signature -in "$file" -out "$work/none.der" >/dev/null 2>&1; then
    echo "authenticode: $(basename "$file") is signed though no certificate was given"; failed=1
  fi
done
exit $failed
