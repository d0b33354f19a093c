#!/usr/bin/env bash
# Makes the smoke test's CA (ca.pem, ca-key.pem) in the folder given, valid
# for two days. tools/build-windows.sh makes it before the smoke test, since
# the test-only console program embeds ca.pem when it is built.
#
#   tests/windows/make-test-ca.sh <folder>
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <folder>" >&2; exit 2; }
mkdir -p "$1"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Orvanta Smoke Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$1/ca-key.pem" -out "$1/ca.pem" 2>/dev/null
