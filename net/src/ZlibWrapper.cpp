#include "ZlibWrapper.h"

ZlibWrapper::ZlibWrapper(int level)
    : m_stream()
    , m_nLevel(level)
{
}

ZlibWrapper::~ZlibWrapper() = default;

bool ZlibWrapper::Initialize(eCompressionParam mode)
{
    m_stream = z_stream();
    m_nResult = mode == COMPRESS ? deflateInit(&m_stream, m_nLevel) : inflateInit(&m_stream);
    return m_nResult == Z_OK;
}

void ZlibWrapper::DeInitialize(eCompressionParam mode)
{
    if (mode == COMPRESS)
        deflateEnd(&m_stream);
    else
        inflateEnd(&m_stream);
}

int ZlibWrapper::Action(eCompressionParam mode, int flush)
{
    m_stream.next_out = m_window;
    m_stream.avail_out = WINDOW_SIZE;
    const int result = mode == COMPRESS ? deflate(&m_stream, flush) : inflate(&m_stream, flush);
    const size_t produced = WINDOW_SIZE - m_stream.avail_out;
    if (produced > 0 && !ProcessOutput(mode, reinterpret_cast<const char*>(m_window), produced))
        return OUTPUT_REFUSED;
    return result;
}

int ZlibWrapper::Process(eCompressionParam mode)
{
    if (!Initialize(mode))
        return m_nResult;

    const char* data = nullptr;
    size_t length = 0;
    while (m_nResult == Z_OK && LoadInput(data, length, mode))
    {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream.avail_in = static_cast<uInt>(length);
        // A full window may leave output inside the stream: go on until the
        // piece is taken and the window was not filled.
        bool windowFilled = true;
        while (m_nResult == Z_OK && (m_stream.avail_in > 0 || windowFilled))
        {
            m_nResult = Action(mode, Z_NO_FLUSH);
            windowFilled = m_stream.avail_out == 0;
            if (m_nResult == Z_BUF_ERROR && m_stream.avail_in == 0)
            {
                m_nResult = Z_OK; // nothing left to do with this piece
                break;
            }
        }
    }

    if (mode == COMPRESS)
    {
        while (m_nResult == Z_OK)
            m_nResult = Action(mode, Z_FINISH);
    }
    else if (m_nResult == Z_OK)
    {
        m_nResult = Z_BUF_ERROR; // the input ended before the stream did
    }
    DeInitialize(mode);
    return m_nResult == Z_STREAM_END ? Z_OK : m_nResult;
}
