#!/usr/bin/env bash
# Signs the DLL and the host with a throwaway self-signed certificate made here, checks both
# signatures with osslsigncode verify, checks that the unsigned images are left as they were,
# and plays a scenario with the signed DLL in the signed host.
#   sign_test.sh <sign.sh> <Wyciszak.dll> <wyciszak-host.exe> <scenario> <expected transcript>
#                <work folder> <emulator>
set -euo pipefail
sign=$1 dll=$2 host=$3 scenario=$4 expected=$5 work=$6 emulator=$7
rm -rf "$work"
mkdir -p "$work"
sha256sum "$dll" "$host" >"$work/unsigned.sums"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Wyciszak throwaway signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" \
  2>"$work/openssl.log" || { cat "$work/openssl.log" >&2; exit 1; }
WYC_SIGN_KEY="$work/key.pem" WYC_SIGN_CERT="$work/cert.pem" "$sign" "$work/signed" "$dll" "$host"

for image in "$work/signed/$(basename "$dll")" "$work/signed/$(basename "$host")"; do
  if ! osslsigncode verify -CAfile "$work/cert.pem" -in "$image" >"$work/verify.log" 2>&1; then
    cat "$work/verify.log" >&2
    echo "FAIL: the signature of $image does not verify" >&2
    exit 1
  fi
  grep -E '^(Signature verification|Number of verified signatures)' "$work/verify.log"
done
sha256sum --quiet -c "$work/unsigned.sums" || { echo "FAIL: signing changed an image" >&2; exit 1; }

"$emulator" "$work/signed/$(basename "$host")" "$work/signed/$(basename "$dll")" "$scenario" \
  | tr -d '\r' >"$work/transcript.txt"
diff -u "$expected" "$work/transcript.txt" || { echo "FAIL: the signed DLL plays differently" >&2; exit 1; }
echo "the signed DLL plays the scenario in the signed host"
