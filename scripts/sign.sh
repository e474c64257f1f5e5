#!/usr/bin/env bash
# Signs copies of Windows images with Authenticode (osslsigncode), leaving the images
# themselves unsigned, as the reproducible build made them.
#   scripts/sign.sh <folder for the signed copies> <image>...
# The key and the certificate come from the environment:
#   WYC_SIGN_KEY            the private key (PEM or DER file)
#   WYC_SIGN_CERT           the certificate, with its chain (PEM or DER file)
#   WYC_SIGN_PASSWORD_FILE  a file holding the key's password, when the key is encrypted
#   WYC_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server, to timestamp each signature
# Exits 1, signing nothing, when the key or the certificate is not given.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: scripts/sign.sh <folder> <image>..." >&2
  exit 1
fi
folder=$1
shift
if [ -z "${WYC_SIGN_KEY:-}" ] || [ -z "${WYC_SIGN_CERT:-}" ]; then
  echo "sign: WYC_SIGN_KEY and WYC_SIGN_CERT must name the key and the certificate" >&2
  exit 1
fi
command -v osslsigncode >/dev/null \
  || { echo "sign: osslsigncode is missing (Debian's package osslsigncode)" >&2; exit 1; }

options=(-certs "$WYC_SIGN_CERT" -key "$WYC_SIGN_KEY" -h sha256 -n Wyciszak)
[ -z "${WYC_SIGN_PASSWORD_FILE:-}" ] || options+=(-readpass "$WYC_SIGN_PASSWORD_FILE")
[ -z "${WYC_SIGN_TIMESTAMP_URL:-}" ] || options+=(-ts "$WYC_SIGN_TIMESTAMP_URL")
mkdir -p "$folder"
for image in "$@"; do
  signed="$folder/$(basename "$image")"
  rm -f "$signed"
  osslsigncode sign "${options[@]}" -in "$image" -out "$signed" >/dev/null \
    || { echo "sign: signing $image failed" >&2; exit 1; }
  echo "signed: $signed${WYC_SIGN_TIMESTAMP_URL:+ (timestamped by $WYC_SIGN_TIMESTAMP_URL)}"
done
