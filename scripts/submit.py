#!/usr/bin/env python3
"""Submits a job to a running connector as a SubmitQueueEntry MIME package
(JMF, JDF and content files) and prints the connector's answer.

    python3 scripts/submit.py JOB.jdf [CONTENT_FILE ...] [--url URL] [--hold]

The JDF names its content files as "cid:<file name>" URLs; each content file
given is sent as a part with that Content-ID. URL defaults to
http://127.0.0.1:8010/ (add "jc/<device>" for one device)."""

import argparse
import email.encoders
import email.mime.application
import email.mime.multipart
import email.policy
import os
import sys
import urllib.request

JMF_TYPE = "application/vnd.cip4-jmf+xml"


def submission(jdf_path, contents, hold):
    package = email.mime.multipart.MIMEMultipart("related", type=JMF_TYPE)
    hold_attribute = ' Hold="true"' if hold else ""
    jmf = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" SenderID="submit.py" Version="1.3">'
           '<Command ID="C1" Type="SubmitQueueEntry"><QueueSubmissionParams URL="cid:job.jdf"%s/>'
           '</Command></JMF>\n' % hold_attribute).encode()
    parts = [(jmf, "vnd.cip4-jmf+xml", "job.jmf"),
             (open(jdf_path, "rb").read(), "vnd.cip4-jdf+xml", "job.jdf")]
    parts += [(open(path, "rb").read(), "octet-stream", os.path.basename(path)) for path in contents]
    for body, subtype, content_id in parts:
        part = email.mime.application.MIMEApplication(body, subtype, email.encoders.encode_base64)
        part.add_header("Content-ID", "<%s>" % content_id)
        package.attach(part)
    return package


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("jdf")
    parser.add_argument("contents", nargs="*")
    parser.add_argument("--url", default="http://127.0.0.1:8010/")
    parser.add_argument("--hold", action="store_true")
    arguments = parser.parse_args()
    package = submission(arguments.jdf, arguments.contents, arguments.hold)
    body = package.as_bytes(policy=email.policy.HTTP).partition(b"\r\n\r\n")[2]
    request = urllib.request.Request(arguments.url, data=body, headers={"Content-Type": package["Content-Type"]})
    with urllib.request.urlopen(request, timeout=60) as answer:
        sys.stdout.write(answer.read().decode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
