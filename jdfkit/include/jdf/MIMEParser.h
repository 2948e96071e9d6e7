#pragma once

#include "jdf/MIME.h"

#include <cstddef>

namespace JDF
{

// Reads a multipart MIME message from a stream as it arrives. The message
// may start with its headers or, as an HTTP body does, with its first
// delimiter line. Each part is added to the message's multipart before any
// of its body is delivered, gets a resource from the factory, whose output
// stream receives a zero-length write at the part's start, the part's raw
// (still transfer-encoded) bytes as they arrive, and one close at its end.
// Without a factory, the bodies are kept in the parts when streamBodies is
// false (up to a limit) and dropped otherwise. A body that is not
// multipart yields no parts. Malformed structure and breached limits throw
// a MIMEException; the message keeps what was read until then.
class MIMEParser
{
public:
    struct Limits
    {
        size_t maxLineLength = 16384;
        int maxHeaders = 256;
        int maxParts = 4096;
        size_t maxBoundaryLength = 200;
        size_t maxKeptBody = 16 * 1024 * 1024;
    };

    MIMEParser(MIMEResourceFactory* factory, MIMEMessage* message, bool streamBodies);
    virtual ~MIMEParser() = default;

    void setLimits(const Limits& limits) { m_limits = limits; }
    void parseEntireMessage(InputStream& in);

private:
    MIMEResourceFactory* m_factory;
    MIMEMessage* m_message;
    bool m_streamBodies;
    Limits m_limits;
};

} // namespace JDF
