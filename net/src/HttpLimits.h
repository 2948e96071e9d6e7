#pragma once

// Bounds on everything an HTTP peer controls. A breach is refused as a bad
// request; nothing beyond a bound is buffered.
struct SHttpLimits
{
    // Characters of one header, trailer or chunk size line, carriage return
    // included.
    unsigned int m_nMaxHeaderLineLength = 2047;
    // Lines of one header block, and of one chunked body's trailer.
    unsigned int m_nMaxHeaderLines = 256;
    // Bytes of a body that is not a MIME package (those are streamed on).
    unsigned int m_nMaxTextBodySize = 256u << 20;
    // Bytes of one chunk, which is read whole.
    unsigned int m_nMaxChunkSize = 16u << 20;
    // Bytes a deflate-coded body may inflate to.
    unsigned int m_nMaxInflatedSize = 256u << 20;
    // Seconds a request's line and headers may take in all, however
    // slowly their bytes come; the connection is then closed.
    int m_nHeaderTimeoutSeconds = 30;
    // Bytes per second a whole request must have come at after its first
    // m_nHeaderTimeoutSeconds; a request behind that pace after a short
    // grace is slow and asks its server whether it may go on.
    unsigned int m_nMinRequestRate = 1024;
    // Milliseconds after which a request behind that pace is slow (not a
    // setting).
    unsigned int m_nSlowRequestGraceMs = 2000;

    // The bounds of the configuration ("Http/..."), each falling back to
    // the default above when it is missing or not above 0.
    static SHttpLimits FromSettings();
};
