#!/bin/sh
# Makes the certificates of the TLS tests into folder $1 (once; parallel
# runs race harmlessly): a trusted CA, an unrelated CA, a server certificate
# for 127.0.0.1 and "localhost" and one for another name only, both signed by
# the trusted CA, and a client certificate signed by it whose key is
# encrypted with the pass phrase $2. The system's openssl.cnf is not read.
set -e
export OPENSSL_CONF=/dev/null
# The marker names the version of the set; bump it when the set changes.
marker=set-version-2
[ -f "$1/$marker" ] && exit 0
mkdir -p "$(dirname "$1")"
work="$1.$$"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
curve="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
ca="-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
openssl req -x509 $curve $ca -nodes -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Test Trusted CA" 2>/dev/null
openssl req -x509 $curve $ca -nodes -keyout other-ca.key -out other-ca.pem -days 3650 -subj "/CN=Test Other CA" 2>/dev/null
openssl req $curve -nodes -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile server.ext -out server.pem 2>/dev/null
printf 'subjectAltName=DNS:printer.example\nextendedKeyUsage=serverAuth\n' > other-name.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile other-name.ext -out other-name.pem 2>/dev/null
openssl req $curve -passout "pass:$2" -keyout client.key -out client.csr -subj "/CN=Test Client" 2>/dev/null
printf 'extendedKeyUsage=clientAuth\n' > client.ext
openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile client.ext -out client.pem 2>/dev/null
touch "$marker"
cd ..
# The first finished set wins; a later one is dropped.
rm -rf "$1.old.$$"
[ -d "$1" ] && [ ! -f "$1/$marker" ] && mv -T "$1" "$1.old.$$" 2>/dev/null && rm -rf "$1.old.$$"
mv -T "$work" "$1" 2>/dev/null || rm -rf "$work"
[ -f "$1/$marker" ]
