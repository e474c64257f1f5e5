#!/usr/bin/env bash
# Signs the DLL and the host with a throwaway self-signed certificate made here, once without
# and once with a time stamp from a throwaway local time-stamping authority; checks each
# signature (and time stamp) with osslsigncode verify, checks that the unsigned images are
# left as they were, and plays a scenario with the signed DLL in the signed host.
#   sign_test.sh <sign.sh> <Wyciszak.dll> <wyciszak-host.exe> <scenario> <expected transcript>
#                <work folder> <emulator>
set -euo pipefail
sign=$1 dll=$2 host=$3 scenario=$4 expected=$5 work=$6 emulator=$7
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
sha256sum "$dll" "$host" >"$work/unsigned.sums"

# certificate <name> <extended key usage> <common name>: a key and a self-signed certificate.
certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=$3" -addext "extendedKeyUsage=$2" \
    -keyout "$work/$1-key.pem" -out "$work/$1-cert.pem" 2>"$work/openssl.log" \
    || { cat "$work/openssl.log" >&2; exit 1; }
}
certificate signer codeSigning "Wyciszak throwaway signer"
certificate tsa critical,timeStamping "Wyciszak throwaway time-stamping"
echo 01 >"$work/tsa-serial"
cat >"$work/tsa.cnf" <<EOF
[tsa]
default_tsa = throwaway
[throwaway]
serial = $work/tsa-serial
signer_cert = $work/tsa-cert.pem
signer_key = $work/tsa-key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
coproc tsa { exec /usr/bin/python3 "$here/time_stamping_server.py" "$work/tsa.cnf"; }
tsa_pid=$tsa_PID
trap 'kill "$tsa_pid" 2>/dev/null || true' EXIT
read -r port <&"${tsa[0]}"

# case | time-stamping server | what osslsigncode verify must also say
cases=(
  "not timestamped||Timestamp is not available"
  "timestamped|http://127.0.0.1:$port|Timestamp Server Signature verification: ok"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name server says <<<"$entry"
  signed="$work/$name"
  WYC_SIGN_KEY="$work/signer-key.pem" WYC_SIGN_CERT="$work/signer-cert.pem" \
    WYC_SIGN_TIMESTAMP_URL="$server" "$sign" "$signed" "$dll" "$host"
  for image in "$signed/$(basename "$dll")" "$signed/$(basename "$host")"; do
    if ! osslsigncode verify -CAfile "$work/signer-cert.pem" -TSA-CAfile "$work/tsa-cert.pem" \
           -in "$image" >"$work/verify.log" 2>&1 \
       || ! grep -q '^Signature verification: ok' "$work/verify.log" \
       || ! grep -qF "$says" "$work/verify.log"; then
      cat "$work/verify.log" >&2
      echo "FAIL: $name: $image does not verify, or verify does not say '$says'" >&2
      exit 1
    fi
    echo "$name: $(basename "$image"): signature ok; $says"
  done
  "$emulator" "$signed/$(basename "$host")" "$signed/$(basename "$dll")" "$scenario" \
    | tr -d '\r' | sed 's/^loaded .*[\\/]/loaded /' >"$work/transcript.txt"
  diff -u "$expected" "$work/transcript.txt" \
    || { echo "FAIL: $name: the signed DLL plays differently" >&2; exit 1; }
done
sha256sum --quiet -c "$work/unsigned.sums" || { echo "FAIL: signing changed an image" >&2; exit 1; }
echo "the signed DLL plays the scenario in the signed host"
