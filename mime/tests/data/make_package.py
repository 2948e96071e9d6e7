#!/usr/bin/python3
"""Builds a multipart/related package with Python's email package.

Usage: make_package.py OUT_PREFIX LINESEP [--body-only] PART...
LINESEP is crlf or lf; each PART is ENCODING:SUBTYPE:SOURCE_FILE, where
ENCODING is 7bit, 8bit, binary or base64. Writes OUT_PREFIX.mime and, for
each part N, OUT_PREFIX.partN: the part's bytes as Python's own parser reads
the package back. With --body-only the package starts at its first
delimiter, as an HTTP body does.
"""
import email.parser
import email.policy
import sys
from email.encoders import encode_noop
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart


def make_part(index, encoding, subtype, source):
    with open(source, 'rb') as data_file:
        data = data_file.read()
    if encoding == 'base64':
        part = MIMEApplication(data, subtype)
    else:
        part = MIMEApplication(data, subtype, _encoder=encode_noop)
        part['Content-Transfer-Encoding'] = encoding
    part['Content-ID'] = '<part%d@maker>' % index
    return part


def main(arguments):
    prefix, linesep = arguments[0], arguments[1]
    rest = arguments[2:]
    body_only = rest and rest[0] == '--body-only'
    if body_only:
        rest = rest[1:]
    policy = email.policy.HTTP if linesep == 'crlf' else email.policy.default.clone(linesep='\n')
    message = MIMEMultipart('related', type='application/vnd.cip4-jmf+xml')
    for index, spec in enumerate(rest):
        encoding, subtype, source = spec.split(':', 2)
        message.attach(make_part(index, encoding, subtype, source))
    package = message.as_bytes(policy=policy)
    with open(prefix + '.mime', 'wb') as out:
        out.write(package[package.index(b'--' + message.get_boundary().encode()):] if body_only else package)
    parsed = email.parser.BytesParser().parsebytes(package)
    for index, part in enumerate(parsed.get_payload()):
        with open(prefix + '.part%d' % index, 'wb') as out:
            out.write(part.get_payload(decode=True))


if __name__ == '__main__':
    main(sys.argv[1:])
