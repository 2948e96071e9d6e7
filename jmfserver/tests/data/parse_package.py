"""Independent reader of a posted MIME package: argv[1] holds the request's
Content-Type value on its first line and the request body after it; each
part's headers are printed and its decoded body is written to
argv[2]/part-<n>."""
import email
import email.policy
import os
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        content_type, _, body = f.read().partition(b"\n")
    message = email.message_from_bytes(b"Content-Type: " + content_type + b"\r\n\r\n" + body,
                                       policy=email.policy.HTTP)
    if not message.is_multipart():
        print("not multipart")
        return 1
    print("type: " + message.get_content_type())
    print("root: " + str(message.get_param("type")))
    for index, part in enumerate(message.iter_parts()):
        print("part %d: %s | %s | %s | %s" % (index, part.get_content_type(), part.get("Content-ID"),
                                              part.get_content_disposition(), part.get_filename()))
        with open(os.path.join(sys.argv[2], "part-%d" % index), "wb") as out:
            out.write(part.get_payload(decode=True))
    return 0


sys.exit(main())
