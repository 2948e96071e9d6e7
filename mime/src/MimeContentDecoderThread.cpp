/*
 * Takes each part's raw bytes from the parser thread through a ring and decodes them into the
 * part's output on its own thread. When OnDataAvailable sees a new index, it posts a decode event
 * and waits until RunNewDecoderInternal has an output or gives up; then WriteData fills the ring
 * and DecodePart empties it up to the end mark. The answer passes under m_readyMutex, and
 * m_partFailed tells the parser side to stop writing. A failed part is reported and abandoned, and
 * later parts are still decoded unless a text part went past its limit.
 */
#include "MimeContentDecoderThread.h"

#include "CacheFileNames.h"
#include "CircularBufferLinkedInputStream.h"
#include "ExceptionText.h"
#include "Logger.h"
#include "MimeErrorHandler.h"
#include "PipelineRing.h"
#include "jdf/Base64.h"
#include "jdf/QuotedPrintable.h"

#include <wx/filefn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace
{
const std::chrono::milliseconds READY_RECHECK(100);

// What event 104 carries; the decoder thread deletes it.
struct SNewPartRecord
{
    int partIndex;
    int encoding;
};
} // namespace

CMimeContentDecoderThread::CMimeContentDecoderThread(IMimeErrorHandler* errorHandler)
    : m_errorHandler(errorHandler), m_partRing(PIPELINE_RING_BUFFERS, PIPELINE_RING_BUFFER_SIZE)
{
}

CMimeContentDecoderThread::~CMimeContentDecoderThread() = default;

void CMimeContentDecoderThread::Recycle()
{
    ReleasePendingBuffer();
    m_partRing.reinit();
    m_output.ReInit();
    m_partFailed = false;
    m_packageRefused = false;
    m_currentPart = -1;
    m_skip = false;
}

bool CMimeContentDecoderThread::SetFileCacheFolder(const wxString& folder)
{
    m_folder = CacheFileNames::Folder(folder.ToStdWstring());
    return wxDirExists(m_folder);
}

bool CMimeContentDecoderThread::ProcessEvent(int type, void* data)
{
    switch (type)
    {
    case EVENT_SETUP_OUTPUT:
        // The folder reaches the output only here, so SetFileCacheFolder has to come before this
        // event.
        m_output.SetFileCacheFolder(m_folder);
        return true;
    case EVENT_DECODE_PART:
    {
        std::unique_ptr<SNewPartRecord> record(static_cast<SNewPartRecord*>(data));
        return RunNewDecoderInternal(record->partIndex, record->encoding);
    }
    default:
        return platformkit::CMessageableWorkerThread::ProcessEvent(type, data);
    }
}

void CMimeContentDecoderThread::OnDataAvailable(int partIndex, JDF::MIMEBodyPart* part, const char* bytes, int count)
{
    // The previous part must have been ended with EndOfCurrentPart, or its decode may still wait
    // for bytes while this call waits for the new one to start.
    if (partIndex != m_currentPart)
    {
        ReleasePendingBuffer();
        m_currentPart = partIndex;
        // The order of the tests matters: only a basic part gets a decode. The result holds for
        // all further bytes of the same index.
        m_skip = !part || part->getKind() != JDF::MIMEBodyPart::KIND_BASIC ||
                 !RunNewDecoder(partIndex, part->getContentEncoding());
    }
    if (!m_skip)
        WriteData(bytes, count);
}

void CMimeContentDecoderThread::EndOfCurrentPart()
{
    // The partly filled buffer has to enter the ring before the end mark, or the tail of the part
    // would be lost.
    ReleasePendingBuffer();
    m_partRing.SetEndOfDataSupply();
}

bool CMimeContentDecoderThread::RunNewDecoder(int partIndex, int encoding)
{
    {
        // Cleared before the event is posted, so that the previous part's answer is not taken for
        // this one's.
        std::lock_guard<std::mutex> lock(m_readyMutex);
        m_inputReady = false;
        m_partAccepted = false;
    }
    auto* record = new SNewPartRecord{partIndex, encoding};
    // The record changes owner only when the event was accepted.
    if (!SendEvent(EVENT_DECODE_PART, record))
    {
        delete record;
        return false;
    }
    std::unique_lock<std::mutex> lock(m_readyMutex);
    // The wait is timed so that a decoder thread that stops without answering is noticed within
    // about 100 ms.
    while (!m_inputReady && IsRunning())
        m_readyChanged.wait_for(lock, READY_RECHECK);
    return m_inputReady && m_partAccepted;
}

void CMimeContentDecoderThread::WriteData(const char* bytes, int count)
{
    // Small pieces share a ring buffer; a full one goes to the decoder.
    while (count > 0 && !m_partFailed)
    {
        if (!m_pending)
        {
            m_pending = m_partRing.GetNextWriteBuffer();
            if (!m_pending)
                return;
            m_pending->ReleaseBufPtr(0);
        }
        const int used = m_pending->GetDataLen();
        // With a buffer of 10 bytes holding 7 and 5 to write, 3 go in, the full buffer is passed
        // on, and 2 start the next one.
        const int take = std::min(count, m_pending->GetBufLen() - used);
        std::memcpy(m_pending->GetBufPtr() + used, bytes, static_cast<size_t>(take));
        m_pending->ReleaseBufPtr(used + take);
        bytes += take;
        count -= take;
        if (m_pending->GetDataLen() == m_pending->GetBufLen())
            ReleasePendingBuffer();
    }
}

void CMimeContentDecoderThread::ReleasePendingBuffer()
{
    if (!m_pending)
        return;
    platformkit::CBuffer* buffer = m_pending;
    m_pending = nullptr;
    m_partRing.ReleaseBuffer(buffer);
}

bool CMimeContentDecoderThread::RunNewDecoderInternal(int partIndex, int encoding)
{
    // Nothing of an earlier part, failed or not, reaches this one.
    m_partRing.reinit();
    m_partFailed = false;
    // The error was reported with the part that was too large. The parser only needs its answer
    // here, so that it drops this part's bytes.
    if (m_packageRefused)
    {
        SetInputReady(false);
        return true;
    }
    bool accepted = false;
    try
    {
        JDF::OutputStream* out = m_output.GetOutputStreamforMimePart(partIndex);
        Logger::Initialise()->Log(5, L"Decoding MIME part %d", partIndex);
        CCircularBufferLinkedInputStream in(&m_partRing);
        // The parser may write only from here on, since the reinit above would discard earlier
        // bytes. The flag keeps the catch block from answering a second time.
        SetInputReady(accepted = true);
        DecodePart(encoding, in, *out);
        m_output.CloseCurrentOutputStream();
        return true;
    }
    catch (...)
    {
        m_partFailed = true;
        if (m_output.TextPartTooLarge())
            m_packageRefused = true;
        // Lets go a parser that waits for a free ring buffer; m_partFailed, already set, then
        // makes it drop the rest.
        m_partRing.SetEndOfDataSupply();
        // Without an answer the parser would stay in RunNewDecoder for as long as this thread
        // runs.
        if (!accepted)
            SetInputReady(false);
        m_output.AbandonCurrentOutputStream();
        Logger::Initialise()->Log(0, L"MIME part %d could not be decoded: %s", partIndex, CurrentExceptionText());
        m_errorHandler->OnError(MIME_DECODER_ERROR);
        return false;
    }
}

void CMimeContentDecoderThread::DecodePart(int encoding, CCircularBufferLinkedInputStream& in, JDF::OutputStream& out)
{
    if (encoding == JDF::MIMEBodyPart::BASE64)
    {
        JDF::BASE64Decoder().decodeBuffer(in, out);
        return;
    }
    // Encodings other than these two are copied unchanged below.
    if (encoding == JDF::MIMEBodyPart::QP)
    {
        JDF::QPDecoder().decodeBuffer(in, out);
        return;
    }
    // Written from the ring as the bytes lie there.
    const char* bytes = nullptr;
    int got = 0;
    while ((got = in.ReadInPlace(bytes)) != -1)
        out.write(bytes, got);
}

void CMimeContentDecoderThread::SetInputReady(bool accepted)
{
    {
        std::lock_guard<std::mutex> lock(m_readyMutex);
        m_inputReady = true;
        m_partAccepted = accepted;
    }
    m_readyChanged.notify_all();
}
