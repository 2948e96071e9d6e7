#pragma once

#include <cstddef>
#include <zlib.h>

// Drives one zlib stream (zlib format) over input pieces that the derived
// codec supplies, handing the output on through a 4096-byte window.
class ZlibWrapper
{
public:
    enum eCompressionParam
    {
        COMPRESS = 0,
        DECOMPRESS = 1
    };

    static constexpr size_t WINDOW_SIZE = 4096;
    // Result of Process when ProcessOutput refused the output.
    static constexpr int OUTPUT_REFUSED = -100;

    explicit ZlibWrapper(int level);
    virtual ~ZlibWrapper();
    ZlibWrapper(const ZlibWrapper&) = delete;
    ZlibWrapper& operator=(const ZlibWrapper&) = delete;

    // The next input piece, which must stay valid until the next call;
    // false when there is none.
    virtual bool LoadInput(const char*& data, size_t& length, eCompressionParam mode) = 0;
    // Takes output bytes; false stops the stream.
    virtual bool ProcessOutput(eCompressionParam mode, const char* data, size_t count) = 0;

    // Runs the whole stream: 0 when it completed, else a zlib error code or
    // OUTPUT_REFUSED. A decompressed stream that ends early is an error.
    int Process(eCompressionParam mode);

private:
    bool Initialize(eCompressionParam mode);
    void DeInitialize(eCompressionParam mode);
    // One deflate or inflate call into the emptied window, whose output is
    // handed on.
    int Action(eCompressionParam mode, int flush);

    z_stream m_stream;
    int m_nResult = Z_OK;
    int m_nLevel;
    unsigned char m_window[WINDOW_SIZE];
};
