#!/usr/bin/env python3
"""Submits a job to a running connector as a SubmitQueueEntry MIME package
(JMF, JDF and content files) and prints the connector's answer.

    python3 scripts/submit.py JOB.jdf [CONTENT_FILE ...] [--url URL] [--hold]
                              [--return-jmf URL] [--return-url URL]
                              [--subscribe URL]

The JDF names its content files as "cid:<file name>" URLs; each content file
given is sent as a part with that Content-ID. URL defaults to
http://127.0.0.1:8010/ (add "jc/<device>" for one device).

--return-jmf: the finished job's JDF comes back to this URL in a
ReturnQueueEntry package; --return-url: the finished JDF alone is uploaded
there instead. --subscribe: once the job is taken in, its status signals
are sent to this URL (a JMF Status subscription for the job).

Ends with status 0 when the connector took the job in (ReturnCode 0 and a
QueueEntry), else 1 with the reason on standard error."""

import argparse
import email.encoders
import email.mime.application
import email.mime.multipart
import email.policy
import os
import sys
import time
import urllib.request
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import quoteattr

JMF_TYPE = "application/vnd.cip4-jmf+xml"
JDF_NS = "http://www.CIP4.org/JDFSchema_1_1"
SENDER = "submit.py"


def jmf(message):
    stamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<JMF xmlns="%s" SenderID="%s" TimeStamp="%s" Version="1.3">%s</JMF>\n'
            % (JDF_NS, SENDER, stamp, message)).encode()


def submission(jdf_path, contents, hold, return_jmf, return_url):
    attributes = ' URL="cid:job.jdf"'
    if hold:
        attributes += ' Hold="true"'
    if return_jmf:
        attributes += " ReturnJMF=%s" % quoteattr(return_jmf)
    if return_url:
        attributes += " ReturnURL=%s" % quoteattr(return_url)
    command = jmf('<Command ID="C1" Type="SubmitQueueEntry"><QueueSubmissionParams%s/></Command>' % attributes)
    package = email.mime.multipart.MIMEMultipart("related", type=JMF_TYPE)
    parts = [(command, "vnd.cip4-jmf+xml", "job.jmf")]
    with open(jdf_path, "rb") as f:
        parts.append((f.read(), "vnd.cip4-jdf+xml", "job.jdf"))
    for path in contents:
        with open(path, "rb") as f:
            parts.append((f.read(), "octet-stream", os.path.basename(path)))
    for body, subtype, content_id in parts:
        part = email.mime.application.MIMEApplication(body, subtype, email.encoders.encode_base64)
        part.add_header("Content-ID", "<%s>" % content_id)
        package.attach(part)
    return package


def status_subscription(job_id, url):
    return jmf('<Query ID="Q1" Type="Status"><Subscription URL=%s/><StatusQuParams JobID=%s JobDetails="Brief"/>'
               '</Query>' % (quoteattr(url), quoteattr(job_id)))


def post(url, body, content_type):
    """The connector's answer as text."""
    request = urllib.request.Request(url, data=body, headers={"Content-Type": content_type})
    with urllib.request.urlopen(request, timeout=60) as answer:
        return answer.read().decode("utf-8")


def only_response(answer):
    """The one Response of an answered JMF, or None."""
    try:
        responses = ElementTree.fromstring(answer).findall("{%s}Response" % JDF_NS)
    except ElementTree.ParseError:
        return None
    return responses[0] if len(responses) == 1 else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("jdf")
    parser.add_argument("contents", nargs="*")
    parser.add_argument("--url", default="http://127.0.0.1:8010/")
    parser.add_argument("--hold", action="store_true")
    parser.add_argument("--return-jmf", metavar="URL")
    parser.add_argument("--return-url", metavar="URL")
    parser.add_argument("--subscribe", metavar="URL")
    arguments = parser.parse_args()
    package = submission(arguments.jdf, arguments.contents, arguments.hold, arguments.return_jmf,
                         arguments.return_url)
    body = package.as_bytes(policy=email.policy.HTTP).partition(b"\r\n\r\n")[2]
    answer = post(arguments.url, body, package["Content-Type"])
    sys.stdout.write(answer)
    response = only_response(answer)
    entry = response.find("{%s}QueueEntry" % JDF_NS) if response is not None else None
    if entry is None or response.get("ReturnCode") != "0":
        code = response.get("ReturnCode") if response is not None else "none"
        sys.stderr.write("submit.py: the job was not taken in (ReturnCode %s%s)\n"
                         % (code, ", no QueueEntry: the connector has a job with this JobID and JobPartID from "
                                  "this sender already" if code == "0" else ""))
        return 1
    if arguments.subscribe:
        answer = post(arguments.url, status_subscription(entry.get("JobID"), arguments.subscribe), JMF_TYPE)
        sys.stdout.write(answer)
        response = only_response(answer)
        if response is None or response.get("ReturnCode") != "0":
            sys.stderr.write("submit.py: the status subscription was refused\n")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
