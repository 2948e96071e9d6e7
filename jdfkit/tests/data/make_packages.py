#!/usr/bin/python3
"""Builds the MIME package fixtures with Python's email package.

Run from this folder: /usr/bin/python3 make_packages.py
Each package NAME.mime comes with NAME.parts: one line per part, as
Python's own parser reads the package back, with its Content-ID as
written, content type, transfer encoding, Content-Disposition and payload
(base64 of the decoded bytes), separated by tabs; the reader under test
must give the same back.
"""
import base64
import email.parser
import email.policy
import sys
import random
from email.encoders import encode_noop
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart

rng = random.Random(20261214)

JMF = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
       b'<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" SenderID="Front" Version="1.3">'
       b'<Command ID="c1" Type="SubmitQueueEntry"><QueueSubmissionParams URL="cid:jdf@front"/>'
       b'</Command></JMF>\n')
JDF = ('<?xml version="1.0" encoding="UTF-8"?>\n'
       '<JDF Type="Product" DescriptiveName="Caf\u00e9 \u65e5\u672c" JobID="J1"/>\n').encode('utf-8')
# Bytes that look like line ends and delimiters but are not.
BINARY = bytes(range(256)) + b'\r\n--\r\n--=\n--x\r\n' + bytes(rng.getrandbits(8) for _ in range(3000))
PDF = b'%PDF-1.4\n' + bytes(rng.getrandbits(8) for _ in range(5000))


def part(data, subtype, encoding, cid, filename=None):
    if encoding == 'base64':
        p = MIMEApplication(data, subtype)
    else:
        p = MIMEApplication(data, subtype, _encoder=encode_noop)
        p['Content-Transfer-Encoding'] = encoding
    if cid is not None:
        p['Content-ID'] = cid
    if filename:
        p.add_header('Content-Disposition', 'attachment', filename=filename)
    return p


def manifest_of(package_bytes):
    parsed = email.parser.BytesParser().parsebytes(package_bytes)
    return ''.join('\t'.join([p.get('Content-ID', ''), p.get_content_type(),
                              p.get('Content-Transfer-Encoding', ''), p.get('Content-Disposition', ''),
                              base64.b64encode(p.get_payload(decode=True)).decode('ascii')]) + '\n'
                   for p in parsed.get_payload())


def package(name, policy, parts, preamble=None, epilogue=None):
    message = MIMEMultipart('related', type='application/vnd.cip4-jmf+xml')
    message.preamble = preamble
    message.epilogue = epilogue
    for data, subtype, encoding, cid, filename in parts:
        message.attach(part(data, subtype, encoding, cid, filename))
    package_bytes = message.as_bytes(policy=policy)
    with open('mime/' + name + '.mime', 'wb') as out:
        out.write(package_bytes)
    with open('mime/' + name + '.parts', 'w') as out:
        out.write(manifest_of(package_bytes))


PARTS = [
    (JMF, 'vnd.cip4-jmf+xml', '7bit', '<jmf@front>', None),
    (JDF, 'vnd.cip4-jdf+xml', '8bit', '<jdf@front>', None),
    (BINARY, 'octet-stream', 'binary', '"<bin@front>"', 'data.bin'),
    (PDF, 'pdf', 'base64', None, 'a.pdf'),
    (b'', 'octet-stream', '7bit', '<empty@front>', None),
]

if len(sys.argv) > 1 and sys.argv[1] == '--read':
    # Reads a package from standard input and prints its parts.
    sys.stdout.write(manifest_of(sys.stdin.buffer.read()))
    sys.exit(0)

package('crlf', email.policy.HTTP, PARTS)
package('lf', email.policy.default.clone(linesep='\n'), PARTS,
        preamble='Preamble text, ignored.\n--not a delimiter', epilogue='Epilogue, ignored.\n')
