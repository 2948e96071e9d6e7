/*
 * Serves one connection, request after request, until the peer closes, a send fails, a stop comes
 * or the listener does not keep the connection alive. The task passes itself to ReadRequest, and
 * its callbacks check the path, take in the body and build the answer in m_answer; the loop sends
 * that answer after the read returns. A text body is gathered whole and then interpreted, while a
 * MIME package is streamed through an unpacker that writes its parts to the cache folder. Members
 * filled by one request are emptied before the next, since they all live as long as the
 * connection.
 */
#include "ClientReceiverTask.h"

#include "DataAccessProvider.h"
#include "IJMFIntake.h"
#include "JMFInterpreter.h"
#include "MimePackageStart.h"
#include "RecipientRegistration.h"
#include "SlowRequestShare.h"
#include "UnownedCacheFiles.h"

#include "ConfigStore.h"
#include "Logger.h"
#include "NetStackInterface.h"
#include "OverlappedMimeUnpacker.h"
#include "StringUtils.h"
#include "TransferStop.h"
#include "jdf/JDFParser.h"

#include <algorithm>
#include <chrono>

namespace
{
const wchar_t* const UNSTORED_PACKAGE_REASON =
    L"The package could not be stored whole (a part could not be written, or was too large); nothing was queued";

// The answer as an HTTP body, read in pieces as it goes out.
class CAnswerBody : public IHttpBody
{
public:
    // Only a reference is held, so the spooled answer has to stay alive and unchanged until the
    // send has returned.
    explicit CAnswerBody(const CSpooledText& answer) : m_answer(answer) {}
    uint64_t GetSize() const override { return m_answer.Size(); }
    bool ReadAt(uint64_t offset, size_t length, std::string& piece) const override
    {
        return m_answer.ReadAt(offset, length, piece);
    }

private:
    const CSpooledText& m_answer;
};

// Gives each byte the wide character of the same value, with no decoding: byte 0xE9 becomes
// U+00E9. The cast through unsigned char keeps bytes above 0x7F from being sign-extended where
// char is signed.
std::wstring WidenBytes(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    std::transform(text.begin(), text.end(), wide.begin(),
                   [](char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); });
    return wide;
}
} // namespace

CClientReceiverTask::CClientReceiverTask(IJMFIntake* intake, CJMFInterpreter* interpreter, ISocket* socket,
                                         CSlowRequestShare* slowShare)
    : m_pIntake(intake)
    , m_pInterpreter(interpreter)
    , m_pSocket(socket)
    , m_pSlowShare(slowShare)
    , m_logger(Logger::Initialise())
{
}

CClientReceiverTask::~CClientReceiverTask()
{
    // A connection that ended in the middle of a MIME package.
    ReleaseMimeUnpacker(true);
    GiveBackSlowPlace();
    // The socket is deleted directly only when no listener was made. Otherwise it goes with the
    // listener, and deleting it here as well would free it twice.
    if (m_pListener)
        m_pListener.reset();
    else
        delete m_pSocket;
}

// Exceptions end here instead of reaching the pool's thread. The connection is then over, and the
// destructor releases what the request still held.
void CClientReceiverTask::Execute(ITaskRunningThread*)
{
    try
    {
        ServeRequests();
    }
    catch (...)
    {
        m_logger->Log(0, L"Exception caught in CClientReceiverTask::Execute");
    }
}

void CClientReceiverTask::ServeRequests()
{
    NetworkErrorPtr(m_pSocket->SetTimeOut(ConfigStore::GetSocketTimeout()));
    m_pListener.reset(CNetStackInterface::GetInstance()->GetHttpListener(m_pSocket));
    if (!m_pListener)
    {
        m_logger->Log(0, L"CClientReceiverTask::Execute()->failed m_httpListener.get()==NULL");
        return;
    }
    const int pause = ConfigStore::GetSleepTimeBetweenSocketReads();
    while (true)
    {
        // A stop ends the pause, however long it was set.
        if (pause > 0 && !CTransferStop::Pause(std::chrono::seconds(pause)))
            return;
        StartRequest();
        NetworkErrorPtr error(m_pListener->ReadRequest(this));
        // Given back after the read and again after the send, so a place taken in one phase is not
        // carried into the next or held during the pause between requests.
        GiveBackSlowPlace();
        if (error && error->GetErrorCode() == NET_PEER_SOCKET_CLOSED)
        {
            m_logger->Log(5, L"Peer Socket death not writing data");
            return;
        }
        NetworkErrorPtr sendError;
        if (error)
        {
            m_logger->Log(5, L"Before Sending Bad Response");
            // On a failed read the status string goes out instead of m_answer, which may be empty
            // or half built.
            sendError.reset(m_pListener->SendResponse(m_pListener->GetStatusString()));
            m_logger->Log(5, L"After Sending Bad Response");
        }
        else
        {
            m_logger->Log(5, L"Before Sending Good Response");
            sendError.reset(m_pListener->SendResponse(CAnswerBody(m_answer)));
            m_logger->Log(5, L"After Sending Good Response");
        }
        m_answer.Clear();
        // An answered package's unpacker is let go only now, after the send; FinishMimePackage put
        // it aside for that.
        m_pAnsweredDecoder.reset();
        GiveBackSlowPlace();
        if (sendError)
        {
            m_logger->Log(5, L"CClientReceiverTask::Execute()-> Failed m_httpListener->SendResponse");
            // Part of the answer may have gone out: a further answer would
            // be read as its rest.
            return;
        }
        m_logger->Log(5, L"CClientReceiverTask::Execute()-> Successful m_httpListener->SendResponse");
        if (!m_pListener->KeepAlive())
            return;
    }
}

void CClientReceiverTask::StartRequest()
{
    // Nothing of an earlier request may reach this one's answer.
    m_strBody.clear();
    m_answer.Clear();
    m_strDeviceID.clear();
    m_strContentType.clear();
    // Without this reset, one failed package would make every later package on a kept connection
    // fail too.
    m_bMimeFailed = false;
}

// A task holds one place at most: with no share, or with a place already held, the answer is true
// and nothing is taken. The result of TryTake is remembered, so GiveBackSlowPlace returns exactly
// what was taken and may be called any number of times.
bool CClientReceiverTask::MayKeepSlowRequest()
{
    if (!m_pSlowShare || m_bHoldsSlowPlace)
        return true;
    m_bHoldsSlowPlace = m_pSlowShare->TryTake();
    return m_bHoldsSlowPlace;
}

void CClientReceiverTask::GiveBackSlowPlace()
{
    if (!m_bHoldsSlowPlace)
        return;
    m_pSlowShare->Give();
    m_bHoldsSlowPlace = false;
}

// Keeps two kinds of failure apart: REQUEST_DEVICE_NOT_FOUND means the path was looked up and not
// accepted, while REQUEST_NOT_CHECKED means that no verdict was possible, because the devices were
// unreadable or an exception came. The content type is stored here because the unpacker needs it
// when the first piece of the body arrives.
ERequestCheck CClientReceiverTask::IsRequestValid(const SHttpReqParameters& parameters)
{
    try
    {
        m_strContentType = parameters.m_strContentType;
        const int pathCheck = m_pIntake->ProcessURIHeader(parameters.m_strPath, parameters.m_strPath, m_strDeviceID);
        if (pathCheck == IJMFIntake::PATH_DEVICES_UNREADABLE)
        {
            m_logger->Log(0, L"CClientReceiverTask::IsRequestValid():-> the devices could not be read to look up %s",
                          m_strDeviceID);
            return REQUEST_NOT_CHECKED;
        }
        if (pathCheck != IJMFIntake::PATH_ACCEPTED)
        {
            m_logger->Log(5, L"CClientReceiverTask::IsRequestValid():-> ProcessURIHeader Failed since the device %s not found",
                          m_strDeviceID);
            return REQUEST_DEVICE_NOT_FOUND;
        }
        // For method 0 the whole answer, a web page, is made here and needs no body.
        if (parameters.m_nMethod == 0)
        {
            std::string page;
            m_pIntake->GetGenericWebPage(page);
            m_answer.Append(StringUtils::UTF8FromUni(StringUtils::UniFromUTF8(page)));
        }
        return REQUEST_VALID;
    }
    catch (...)
    {
        m_logger->Log(0, L"Exception caught in CClientReceiverTask::IsRequestValid");
        return REQUEST_NOT_CHECKED;
    }
}

// Pieces are only appended while more is true. With pieces of 4000 and 500 bytes, the first call
// just stores its bytes and the second interprets all 4500 as one document. A body that looks like
// a registration but does not parse as one goes on to the interpreter as a JMF.
bool CClientReceiverTask::ProcessTextContent(const std::string& piece, bool more)
{
    try
    {
        m_strBody += piece;
        if (more)
            return true;
        if (RecipientRegistration::IsRegistration(m_strBody) && RegisterURL(WidenBytes(m_strBody)))
            return true;
        return m_pInterpreter->InterpretJMFBytes(m_strDeviceID, m_strBody, m_answer, false, JDF::WString(), nullptr,
                                                 nullptr);
    }
    catch (...)
    {
        m_logger->Log(0, L"Exception caught in CClientReceiverTask::ProcessTextContent");
        return false;
    }
}

// When the body does not parse, m_answer is left untouched, so the caller can still have the same
// body interpreted.
bool CClientReceiverTask::RegisterURL(const std::wstring& body)
{
    m_logger->Log(0, L"Inside CClientReceiverTask::XxxxsxexXXX");
    CJobSenderData sender;
    if (!RecipientRegistration::Parse(body, RecipientRegistration::Key(), sender.m_url, sender.m_queryId))
    {
        m_logger->Log(0, L"Xxit from CClientReceiverTask::XxxxsxexXXX");
        return false;
    }
    m_answer.Clear();
    m_answer.Append("Registerd");
    CDataAccessProvider::GetInstance()->GetJobSenderDataProvider()->AddRecord(sender);
    m_logger->Log(0, L"Sxxxxx Inside CClientReceiverTask::XxxxsxexXXX");
    return true;
}

bool CClientReceiverTask::ProcessMimeContent(const std::string& piece, bool more)
{
    m_logger->Log(5, L"Inside CClientReceiverTask::ProcessMimeContent()");
    try
    {
        // A failed package has no unpacker any more, so without this check its next piece would
        // start a new one in the middle of the package.
        if (m_bMimeFailed)
            return false;
        if (!m_pDecoder)
        {
            // Only the first piece gets here. The headers derived from the content type have to
            // enter the unpacker ahead of the body bytes, so they are fed before the piece itself.
            if (!InitializeMimeUnpacker() ||
                !FeedMimeUnpacker(MimeHeadersToPrepend(m_strContentType, piece)))
            {
                ReleaseMimeUnpacker(true);
                m_bMimeFailed = true;
                return false;
            }
        }
        FeedMimeUnpacker(piece);
    }
    catch (...)
    {
        return FailMimePackage();
    }
    return GoOnWithMimePackage(more);
}

// Lends the unpacker's own write buffer, so body bytes can be received into it without a copy. It
// works only after ProcessMimeContent has made the unpacker with the first piece; before that, or
// when no buffer is to be had, it returns false and leaves room and size alone. A lent buffer goes
// back through ProcessMimeRoom with the number of bytes filled.
bool CClientReceiverTask::LendMimeRoom(char*& room, size_t& size)
{
    try
    {
        unsigned char* address = nullptr;
        unsigned long capacity = 0;
        if (m_bMimeFailed || !m_pDecoder || !m_pDecoder->GrabNextWriteBuffer(address, capacity))
            return false;
        room = reinterpret_cast<char*>(address);
        size = static_cast<size_t>(capacity);
        return true;
    }
    catch (...)
    {
        return FailMimePackage();
    }
}

bool CClientReceiverTask::ProcessMimeRoom(size_t count, bool more)
{
    try
    {
        if (m_bMimeFailed || !m_pDecoder)
            return false;
        m_pDecoder->ReleaseWriteBuffer(static_cast<unsigned long>(count));
    }
    catch (...)
    {
        return FailMimePackage();
    }
    return GoOnWithMimePackage(more);
}

// Copied pieces and lent buffers both end up here, so the package is finished in one place, when
// more is false.
bool CClientReceiverTask::GoOnWithMimePackage(bool more)
{
    if (more)
        return true;
    try
    {
        const bool result = FinishMimePackage();
        m_logger->Log(5, L"Exiting CClientReceiverTask::ProcessMimeContent()");
        return result;
    }
    catch (...)
    {
        return FailMimePackage();
    }
}

// Drops the unpacker with its cache files and marks the package as failed. The result is false so
// that a catch block can return it directly.
bool CClientReceiverTask::FailMimePackage()
{
    m_logger->Log(0, L"Exception caught in CClientReceiverTask::ProcessMimeContent");
    ReleaseMimeUnpacker(true);
    m_bMimeFailed = true;
    return false;
}

bool CClientReceiverTask::FeedMimeUnpacker(const std::string& bytes)
{
    if (m_pDecoder->Feed(bytes.data(), bytes.size()))
        return true;
    m_logger->Log(5, L"CClientReceiverTask::ProcessMimeContent(): no free buffer, a piece of %d bytes dropped",
                  static_cast<int>(bytes.size()));
    return false;
}

bool CClientReceiverTask::FinishMimePackage()
{
    // The end of the input has to be signalled before the wait, as the decoder cannot tell
    // otherwise that no more bytes will come. Error state and output are read only once decoding
    // has finished.
    m_pDecoder->SignalEndOfDataInput();
    m_pDecoder->WaitForDecodeFinish();
    bool result = false;
    bool removeCacheFiles = true;
    CMIMEParserOutput* output = m_pDecoder->GetParserOutput();
    if (m_pDecoder->IsError())
    {
        m_logger->Log(5, L"CClientReceiverTask::ProcessMimeContent(): the package was not decoded whole (error %d)",
                      m_pDecoder->GetErrorCode());
        result = RefuseUnstoredPackage(output);
    }
    else if (output)
    {
        std::string jmf;
        std::vector<std::wstring> fileNames;
        output->GetJMF(jmf);
        output->GetFileNames(fileNames);
        result = m_pInterpreter->InterpretJMFBytes(m_strDeviceID, jmf, m_answer, true, ReadJDFPart(*output),
                                                   &fileNames, output->GetMimeMessage());
        // Only files that a stored entry owns stay (those of an entry
        // stored here are off the list already).
        CUnownedCacheFiles::Process().RemovePackageFiles(fileNames);
        // From here on the cancel cleanup must not run: files that a stored entry has taken over
        // have to stay, and the others were dealt with above.
        removeCacheFiles = false;
    }
    // Moving the unpacker aside leaves m_pDecoder null, so the next package on this connection
    // gets an unpacker of its own. The other paths, a decoding error or no output, remove the
    // cache files, even when a refusal was written.
    if (removeCacheFiles)
        ReleaseMimeUnpacker(true);
    else
        m_pAnsweredDecoder = std::move(m_pDecoder);
    return result;
}

bool CClientReceiverTask::RefuseUnstoredPackage(CMIMEParserOutput* output)
{
    // A package that was read whole but whose parts could not all be
    // written (a full cache disk) is refused in JMF, like any submission
    // that cannot be stored.
    std::string jmf;
    // Any other error, or a package without a JMF part, gives no refusal to write, and the request
    // fails.
    if (!output || m_pDecoder->GetErrorCode() != MIME_DECODER_ERROR)
        return false;
    output->GetJMF(jmf);
    return !jmf.empty() &&
           m_pInterpreter->RefuseJMFBytes(m_strDeviceID, jmf, m_answer, UNSTORED_PACKAGE_REASON);
}

// A package without a JDF part gives empty text and no log entry. A part that cannot be decoded is
// logged, and the JMF is interpreted all the same.
JDF::WString CClientReceiverTask::ReadJDFPart(const CMIMEParserOutput& output)
{
    std::string bytes;
    JDF::WString text;
    JDF::WString error;
    if (output.GetJDF(bytes) && !JDF::JDFParser::DecodeDocumentText(bytes, text, error))
        m_logger->Log(3, L"The JDF part of the package is not readable: %s", error);
    return text;
}

// The unpacker stays in a local pointer until both steps have succeeded, so m_pDecoder is either
// null or ready to be fed, which is what the callers test. Cache folder and text limit are set
// before StartUp.
bool CClientReceiverTask::InitializeMimeUnpacker()
{
    try
    {
        auto decoder = std::make_unique<COverlappedMimeUnpacker>();
        decoder->SetFileCacheFolder(ConfigStore::GetCacheFolderPath());
        decoder->SetTextPartLimit(static_cast<size_t>(ConfigStore::GetMaxTextBodySize()));
        if (!decoder->StartUp())
        {
            m_logger->Log(5, L"CClientReceiverTask::InitializeMimeUnpacker():-> Failed  in !pTempDecoder->StartUp()");
            return false;
        }
        if (!decoder->SetupParserPipeline())
        {
            m_logger->Log(
                5, L"CClientReceiverTask::InitializeMimeUnpacker():-> Failed  in !pTempDecoder->SetupParserPipeline()");
            decoder->ShutDown();
            return false;
        }
        m_pDecoder = std::move(decoder);
        return true;
    }
    catch (...)
    {
        m_logger->Log(0, L"Exception caught in CClientReceiverTask::InitializeMimeUnpacker");
        return false;
    }
}

// Does nothing without an unpacker, so failure paths and the destructor can call it freely. The
// unpacker is shut down before its files are cleaned up, and one put aside in m_pAnsweredDecoder
// is not touched.
void CClientReceiverTask::ReleaseMimeUnpacker(bool removeCacheFiles)
{
    if (!m_pDecoder)
        return;
    m_pDecoder->ShutDown();
    if (removeCacheFiles)
        m_pDecoder->CleanupOnCancel();
    m_pDecoder.reset();
}
