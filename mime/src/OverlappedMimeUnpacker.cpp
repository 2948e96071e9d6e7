#include "OverlappedMimeUnpacker.h"

#include "CacheFile.h"
#include "Logger.h"
#include "MimeContentDecoderThread.h"
#include "MimeParserThread.h"
#include "StringUtils.h"

#include <cstdio>

COverlappedMimeUnpacker::COverlappedMimeUnpacker()
    : m_parser(std::make_unique<CMimeParserThread>(this)), m_decoder(std::make_unique<CMimeContentDecoderThread>(this))
{
}

COverlappedMimeUnpacker::~COverlappedMimeUnpacker()
{
    ShutDown();
    // The parser's hooks point into the decoder's output: the parser goes first.
    m_parser.reset();
    m_decoder.reset();
}

bool COverlappedMimeUnpacker::SetFileCacheFolder(const wxString& folder)
{
    const bool exists = m_decoder->SetFileCacheFolder(folder);
    m_folderRefused = IsRootFolder(m_decoder->GetFileCacheFolder().ToStdWstring());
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
    m_decoder->SetTextPartLimit(bytes);
}

bool COverlappedMimeUnpacker::StartUp()
{
    for (platformkit::CMessageableWorkerThread* thread :
         {static_cast<platformkit::CMessageableWorkerThread*>(m_parser.get()),
          static_cast<platformkit::CMessageableWorkerThread*>(m_decoder.get())})
    {
        if (thread->Create() != wxTHREAD_NO_ERROR || thread->Run() != wxTHREAD_NO_ERROR)
        {
            Logger::Initialise()->Log(0, L"A thread of the MIME decoder could not be started");
            return false;
        }
        m_started = true;
    }
    return m_parser->WaitForBootUp() && m_decoder->WaitForBootUp();
}

bool COverlappedMimeUnpacker::SetupParserPipeline()
{
    if (m_folderRefused)
    {
        OnError(MIME_DECODER_ERROR);
        return false;
    }
    if (!m_decoder->SendEvent(CMimeContentDecoderThread::EVENT_SETUP_OUTPUT, nullptr))
        return false;
    if (!m_parser->SendEvent(CMimeParserThread::EVENT_SETUP_PARSER,
                             static_cast<CMimeContentDecoderInterface*>(m_decoder.get())))
        return false;
    return m_parser->SendEvent(CMimeParserThread::EVENT_PARSE, nullptr);
}

bool COverlappedMimeUnpacker::GrabNextWriteBuffer(unsigned char*& address, unsigned long& capacity)
{
    return m_parser->GrabNextWriteBuffer(address, capacity);
}

bool COverlappedMimeUnpacker::ReleaseWriteBuffer(unsigned long count)
{
    return m_parser->ReleaseWriteBuffer(count);
}

void COverlappedMimeUnpacker::SignalEndOfDataInput()
{
    m_parser->MarkEndOfInput();
}

bool COverlappedMimeUnpacker::WaitForDecodeFinish()
{
    // Each thread takes the no-op only once it has finished what it runs;
    // the parser posts the last part decode before it finishes.
    m_parser->WaitTillCurrentEventIsProcessed();
    m_decoder->WaitTillCurrentEventIsProcessed();
    return true;
}

CMIMEParserOutput* COverlappedMimeUnpacker::GetParserOutput()
{
    return m_decoder->GetParserOutput();
}

void COverlappedMimeUnpacker::ShutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (!m_started)
        return;
    // A package cut off in the middle: the parse and the running part end
    // with what they have.
    m_parser->MarkEndOfInput();
    m_decoder->MarkEndOfPartData();
    m_parser->ShutDown();
    m_decoder->ShutDown();
}

void COverlappedMimeUnpacker::OnError(ERROR_ENUM error)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_error = true;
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
    if (!GetParserOutput()->GetFileNames(fileNames))
        return;
    for (const std::wstring& fileName : fileNames)
        std::remove(StringUtils::UTF8FromUni(fileName).c_str());
}
