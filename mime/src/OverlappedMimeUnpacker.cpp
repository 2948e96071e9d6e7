/*
 * Decodes one package while the caller is still supplying its bytes, using a pipeline of two
 * threads borrowed for the object's lifetime. The calls go in this order: SetFileCacheFolder,
 * StartUp, SetupParserPipeline, the bytes, SignalEndOfDataInput, WaitForDecodeFinish, and then the
 * output can be read. Errors may arrive from either thread through OnError and are kept under
 * m_errorMutex until the caller asks.
 */
#include "OverlappedMimeUnpacker.h"

#include "CacheFileNames.h"
#include "Logger.h"
#include "MimePipeline.h"
#include "PipelineRing.h"
#include "StringUtils.h"

#include <cstdio>

COverlappedMimeUnpacker::COverlappedMimeUnpacker() : m_pipeline(CMimePipeline::Take(this))
{
}

COverlappedMimeUnpacker::~COverlappedMimeUnpacker()
{
    // Both threads have to be idle before the pipeline is given back, since until then they may
    // still report to this object.
    ShutDown();
    CMimePipeline::GiveBack(std::move(m_pipeline));
}

void COverlappedMimeUnpacker::EndIdleThreads()
{
    CMimePipeline::EndIdle();
}

// Two rings, one in front of the parser and one in front of the part decoder.
const size_t COverlappedMimeUnpacker::RING_BYTES = 2 * static_cast<size_t>(PIPELINE_RING_BUFFERS) * PIPELINE_RING_BUFFER_SIZE;

void COverlappedMimeUnpacker::GiveBackQuietRings()
{
    CMimePipeline::GiveBackQuietRings();
}

size_t COverlappedMimeUnpacker::IdleRingBytes()
{
    return CMimePipeline::IdleRingBytes();
}

bool COverlappedMimeUnpacker::SetFileCacheFolder(const wxString& folder)
{
    const bool exists = m_pipeline->Decoder().SetFileCacheFolder(folder);
    // Tested on the folder as the decoder keeps it, and anew on each call, so a later valid folder
    // lifts the refusal.
    m_folderRefused = CacheFileNames::IsRootFolder(m_pipeline->Decoder().GetFileCacheFolder().ToStdWstring());
    if (m_folderRefused)
    {
        Logger::Initialise()->Log(0, L"The MIME cache folder \"%s\" is the root folder; no package is decoded into it",
                                  folder.ToStdWstring());
        return false;
    }
    return exists;
}

void COverlappedMimeUnpacker::SetTextPartLimit(size_t bytes)
{
    m_pipeline->Decoder().SetTextPartLimit(bytes);
}

bool COverlappedMimeUnpacker::StartUp()
{
    // Set even if the start fails, so that ShutDown still ends whatever did start.
    m_started = true;
    return m_pipeline->Start();
}

bool COverlappedMimeUnpacker::SetupParserPipeline()
{
    if (m_folderRefused)
    {
        OnError(MIME_DECODER_ERROR);
        return false;
    }
    CMimeParserThread& parser = m_pipeline->Parser();
    CMimeContentDecoderThread& decoder = m_pipeline->Decoder();
    // Goes first, so that the output has its folder before the parse can post a part decode.
    if (!decoder.SendEvent(CMimeContentDecoderThread::EVENT_SETUP_OUTPUT, nullptr))
        return false;
    // The parser casts the void pointer back to this interface, so it must be converted to exactly
    // that type here; as a second base class, it may lie at another address than the decoder
    // object.
    if (!parser.SendEvent(CMimeParserThread::EVENT_SETUP_PARSER, static_cast<CMimeContentDecoderInterface*>(&decoder)))
        return false;
    return parser.SendEvent(CMimeParserThread::EVENT_PARSE, nullptr);
}

bool COverlappedMimeUnpacker::GrabNextWriteBuffer(unsigned char*& address, unsigned long& capacity)
{
    return m_pipeline->Parser().GrabNextWriteBuffer(address, capacity);
}

bool COverlappedMimeUnpacker::ReleaseWriteBuffer(unsigned long count)
{
    return m_pipeline->Parser().ReleaseWriteBuffer(count);
}

bool COverlappedMimeUnpacker::Feed(const char* bytes, size_t count)
{
    return m_pipeline->Parser().Feed(bytes, count);
}

void COverlappedMimeUnpacker::SignalEndOfDataInput()
{
    m_pipeline->Parser().MarkEndOfInput();
}

// SignalEndOfDataInput has to come first, or the parser may wait for more bytes and this call with
// it. The result is true even when a part failed; IsError tells.
bool COverlappedMimeUnpacker::WaitForDecodeFinish()
{
    // Each thread takes the no-op only once it has finished what it runs;
    // the parser posts the last part decode before it finishes.
    m_pipeline->Parser().WaitTillCurrentEventIsProcessed();
    m_pipeline->Decoder().WaitTillCurrentEventIsProcessed();
    return true;
}

CMIMEParserOutput* COverlappedMimeUnpacker::GetParserOutput()
{
    return m_pipeline->Decoder().GetParserOutput();
}

void COverlappedMimeUnpacker::ShutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (m_started)
        m_pipeline->EndPackage();
}

void COverlappedMimeUnpacker::OnError(ERROR_ENUM error)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_error = true;
    // A later error replaces the code of an earlier one.
    m_errorCode = error;
}

bool COverlappedMimeUnpacker::IsError()
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_error;
}

int COverlappedMimeUnpacker::GetErrorCode()
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_errorCode;
}

void COverlappedMimeUnpacker::CleanupOnCancel()
{
    std::vector<std::wstring> fileNames;
    // The decoder thread changes this list without a lock, so the decode must have ended. Files of
    // failed parts are no longer in it.
    if (!GetParserOutput()->GetFileNames(fileNames))
        return;
    for (const std::wstring& fileName : fileNames)
        std::remove(StringUtils::UTF8FromUni(fileName).c_str());
}
