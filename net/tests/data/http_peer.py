"""Independent HTTP peer: posts bodies of every coding and size to an echo
server over one kept-alive connection and checks each answer."""
import http.client
import sys
import zlib


def make_body(size):
    state = 4242
    out = bytearray(size)
    for i in range(size):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = state >> 24
    return bytes(out)


def awkward_pieces(data):
    # Chunk sizes that cross every boundary the reader has.
    sizes = [1, 7, 4095, 4097, 2, 300, 65536]
    offset, step = 0, 0
    while offset < len(data):
        size = sizes[step % len(sizes)]
        yield data[offset:offset + size]
        offset += size
        step += 1


def main():
    port = int(sys.argv[1])
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    failures = 0
    big = make_body(10 << 20)
    for chunked in (False, True):
        for deflate in (False, True):
            for size in (0, 1, 4096, 4097, 10 << 20):
                body = big[:size]
                payload = zlib.compress(body, 6) if deflate else body
                headers = {"Content-Type": "application/vnd.cip4-jmf+xml", "Connection": "keep-alive"}
                if deflate:
                    headers["Content-Encoding"] = "deflate"
                if chunked:
                    connection.request("POST", "/echo", body=awkward_pieces(payload), headers=headers,
                                       encode_chunked=True)
                else:
                    connection.request("POST", "/echo", body=payload, headers=headers)
                response = connection.getresponse()
                data = response.read()
                name = "chunked=%s deflate=%s size=%d" % (chunked, deflate, size)
                problems = []
                if response.status != 200:
                    problems.append("status %d" % response.status)
                if (response.getheader("transfer-encoding") == "chunked") != chunked:
                    problems.append("transfer coding %r" % response.getheader("transfer-encoding"))
                if (response.getheader("content-encoding") == "deflate") != deflate:
                    problems.append("content coding %r" % response.getheader("content-encoding"))
                if deflate:
                    data = zlib.decompress(data)
                if data != body:
                    problems.append("body of %d bytes instead of %d" % (len(data), len(body)))
                if problems:
                    failures += 1
                    print("FAIL %s: %s" % (name, ", ".join(problems)))
    connection.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
