#!/bin/sh
# Makes the certificates that the local test mirror serves. Test use only: the keys are not secret.
# Usage: make-test-certs.sh OUTPUT_DIR   (OPENSSL may name the openssl program)
set -eu

out=${1:?usage: make-test-certs.sh OUTPUT_DIR}
openssl=${OPENSSL:-openssl}

# The stamp is written last, so a run that failed half way is redone whole.
# The keys are readable by all: some tests run a part of themselves as an
# unprivileged user, who serves the test mirror too.
if [ -f "$out/complete" ]; then
    chmod a+r "$out"/*.key
    exit 0
fi

work="$out/work"
rm -rf "$work"
mkdir -p "$work/issued"
: >"$work/index.txt"
echo 1000 >"$work/serial"

# "openssl ca" is used because it is the only way in OpenSSL 3.0 to choose the validity dates.
cat >"$work/ca.cnf" <<EOF
[ca]
default_ca = test_ca

[test_ca]
database = $work/index.txt
serial = $work/serial
new_certs_dir = $work/issued
default_md = sha256
policy = any_name
unique_subject = no
preserve = yes
copy_extensions = none

[any_name]
commonName = supplied
organizationName = optional
EOF

newkey() {
    "$openssl" genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/$1.key"
}

self_signed() { # name subject extensions
    newkey "$1"
    "$openssl" req -x509 -new -utf8 -sha256 -days 3650 -key "$work/$1.key" -subj "$2" \
        -addext "$3" -out "$work/$1.crt"
}

# Same SANs as the trusted one, so the only fault of these is who signed them or when.
server_ext='basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost'

signed() { # name common-name extensions validity-options...
    name=$1 cn=$2 ext=$3
    shift 3
    newkey "$name"
    "$openssl" req -new -sha256 -key "$work/$name.key" -subj "/O=Lintavo tests/CN=$cn" \
        -out "$work/$name.csr"
    printf '%s\n' "$ext" >"$work/$name.ext"
    "$openssl" ca -batch -notext -config "$work/ca.cnf" -cert "$work/ca.crt" \
        -keyfile "$work/ca.key" -extfile "$work/$name.ext" -in "$work/$name.csr" \
        -out "$work/$name.crt" "$@" 2>"$work/$name.log" || {
        cat "$work/$name.log" >&2
        exit 1
    }
}

self_signed ca "/O=Lintavo tests/CN=Lintavo Test CA — test only" \
    "basicConstraints=critical,CA:TRUE"
signed trusted 127.0.0.1 "$server_ext" -days 3650
signed expired 127.0.0.1 "$server_ext" -startdate 20200101000000Z -enddate 20210101000000Z
signed wronghost other.lintavo.example "basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=DNS:other.lintavo.example" -days 3650
self_signed untrusted "/O=Lintavo tests/CN=127.0.0.1" "subjectAltName=IP:127.0.0.1,DNS:localhost"

for name in ca trusted expired wronghost untrusted; do
    cp "$work/$name.crt" "$work/$name.key" "$out/"
done
rm -rf "$work"
chmod a+r "$out"/*.key
echo "Lintavo test certificates: test use only." >"$out/complete"
