/*
 * Collects a package's bytes in a ring on the caller's side and parses them on its own thread. The
 * caller either fills a lent buffer itself, through GrabNextWriteBuffer and ReleaseWriteBuffer, or
 * lets Feed copy; both ways share m_lentBuffer, which the parser thread does not touch.
 * EVENT_SETUP_PARSER builds the stream and the wrapper that EVENT_PARSE needs, so it has to come
 * first. MarkEndOfInput lets the parse reach its end.
 */
#include "MimeParserThread.h"

#include "Logger.h"
#include "MimeContentDecoderInterface.h"
#include "MimeErrorHandler.h"
#include "PipelineRing.h"

#include <algorithm>
#include <climits>
#include <cstring>

CMimeParserThread::CMimeParserThread(IMimeErrorHandler* errorHandler)
    : m_errorHandler(errorHandler), m_inputRing(PIPELINE_RING_BUFFERS, PIPELINE_RING_BUFFER_SIZE)
{
}

CMimeParserThread::~CMimeParserThread() = default;

bool CMimeParserThread::GrabNextWriteBuffer(unsigned char*& address, unsigned long& capacity)
{
    // Bytes that Feed left here go to the parser first, which keeps the input in order and gives
    // the caller an empty buffer.
    if (m_lentBuffer && m_lentBuffer->GetDataLen() > 0)
        PassOnLentBuffer();
    if (!m_lentBuffer)
    {
        m_lentBuffer = m_inputRing.GetNextWriteBuffer();
        if (!m_lentBuffer)
            return false;
    }
    // Length 0 marks the buffer as lent but unfilled: another grab returns it again, and
    // MarkEndOfInput does not pass it on.
    m_lentBuffer->ReleaseBufPtr(0);
    address = m_lentBuffer->GetBufPtr();
    capacity = static_cast<unsigned long>(m_lentBuffer->GetBufLen());
    return true;
}

bool CMimeParserThread::ReleaseWriteBuffer(unsigned long count)
{
    if (!m_lentBuffer)
        return false;
    // The range is tested before the cast, which could turn a huge count into a small or negative
    // one.
    const bool taken = count <= INT_MAX && m_lentBuffer->ReleaseBufPtr(static_cast<int>(count));
    if (!taken)
        m_lentBuffer->ReleaseBufPtr(0);
    // The loan ends even when the count was refused, so the caller has to grab again before
    // writing.
    PassOnLentBuffer();
    return taken;
}

bool CMimeParserThread::Feed(const char* bytes, size_t count)
{
    // A full buffer is passed on at once, so each round finds room for at least one byte. On a
    // false return, the bytes already copied stay in the input.
    while (count > 0)
    {
        if (!m_lentBuffer)
        {
            m_lentBuffer = m_inputRing.GetNextWriteBuffer();
            if (!m_lentBuffer)
                return false;
            m_lentBuffer->ReleaseBufPtr(0);
        }
        const int used = m_lentBuffer->GetDataLen();
        const size_t take = std::min(count, static_cast<size_t>(m_lentBuffer->GetBufLen() - used));
        std::memcpy(m_lentBuffer->GetBufPtr() + used, bytes, take);
        m_lentBuffer->ReleaseBufPtr(used + static_cast<int>(take));
        bytes += take;
        count -= take;
        if (m_lentBuffer->GetDataLen() == m_lentBuffer->GetBufLen())
            PassOnLentBuffer();
    }
    return true;
}

void CMimeParserThread::MarkEndOfInput()
{
    if (m_lentBuffer && m_lentBuffer->GetDataLen() > 0)
        PassOnLentBuffer();
    m_inputRing.SetEndOfDataSupply();
}

void CMimeParserThread::PassOnLentBuffer()
{
    platformkit::CBuffer* buffer = m_lentBuffer;
    m_lentBuffer = nullptr;
    m_inputRing.ReleaseBuffer(buffer);
}

void CMimeParserThread::Recycle()
{
    // The wrapper points at the package's message: it goes first.
    m_wrapper.reset();
    m_inputStream.reset();
    m_decoder = nullptr;
    // The lent buffer is emptied and returned before the reinit, so no bytes or pointer of this
    // package reach the next one.
    if (m_lentBuffer)
    {
        m_lentBuffer->ReleaseBufPtr(0);
        PassOnLentBuffer();
    }
    m_inputRing.reinit();
}

bool CMimeParserThread::ProcessEvent(int type, void* data)
{
    bool handled = true;
    switch (type)
    {
    case EVENT_SETUP_PARSER:
        handled = SetupParser(static_cast<CMimeContentDecoderInterface*>(data));
        break;
    case EVENT_PARSE:
        handled = Parse();
        break;
    default:
        return platformkit::CMessageableWorkerThread::ProcessEvent(type, data);
    }
    // Only the two parser events get here; the base class's events have returned above.
    if (!handled)
        m_errorHandler->OnError(MIME_PARSER_ERROR);
    return handled;
}

bool CMimeParserThread::SetupParser(CMimeContentDecoderInterface* decoder)
{
    m_wrapper.reset();
    m_inputStream.reset();
    m_decoder = decoder;
    // Without a decoder there is no wrapper, so a later EVENT_PARSE fails as well.
    if (!decoder)
        return false;
    m_inputRing.reinit();
    m_inputStream = std::make_unique<CCircularBufferLinkedInputStream>(&m_inputRing);
    // The message belongs to the decoder's output and is not owned here, so the decoder has to
    // outlive the wrapper.
    m_wrapper = std::make_unique<CMimeParserWrapper>(decoder->GetMimeMessage(), decoder);
    return true;
}

bool CMimeParserThread::Parse()
{
    if (!m_wrapper)
        return false;
    std::wstring failure;
    const bool parsed = m_wrapper->StartParsing(*m_inputStream, failure);
    // However the parse ended, a part decode waiting for bytes finishes,
    // and a caller still feeding is never left waiting for free buffers.
    m_decoder->EndOfCurrentPart();
    m_inputRing.SetEndOfDataSupply();
    if (!parsed)
        Logger::Initialise()->Log(0, L"The MIME package could not be parsed: %s", failure);
    return parsed;
}
