#pragma once

#include "HttpListenerInterface.h"
#include "ITask.h"
#include "SpooledText.h"

#include "jdf/WString.h"

#include <memory>
#include <string>
#include <vector>

class CJMFInterpreter;
class CMIMEParserOutput;
class COverlappedMimeUnpacker;
class CSlowRequestShare;
class IJMFIntake;
class ISocket;
class Logger;

// Serves one accepted connection on a pool thread: reads one request after
// another while the peer keeps the connection, answers a GET with the
// device page, a text body as JMF or as a recipient registration, and
// streams a MIME package into a decoder of its own while it arrives.
class CClientReceiverTask : public ITask, public IHttpOutputCallback
{
public:
    // Neither intake nor interpreter is owned; the socket is. A slow
    // request goes on only while it holds a place of the slow share (none:
    // always).
    CClientReceiverTask(IJMFIntake* intake, CJMFInterpreter* interpreter, ISocket* socket,
                        CSlowRequestShare* slowShare = nullptr);
    ~CClientReceiverTask() override;
    CClientReceiverTask(const CClientReceiverTask&) = delete;
    CClientReceiverTask& operator=(const CClientReceiverTask&) = delete;

    void Execute(ITaskRunningThread* thread) override;
    ITaskOwner* GetTaskOwner() override { return m_pOwner; }
    void SetTaskOwner(ITaskOwner* owner) override { m_pOwner = owner; }
    std::wstring GetTaskId() override { return std::wstring(); }

    bool ProcessMimeContent(const std::string& piece, bool more) override;
    // The decoder's free input buffer, into which the body is received.
    bool LendMimeRoom(char*& room, size_t& size) override;
    bool ProcessMimeRoom(size_t count, bool more) override;
    bool ProcessTextContent(const std::string& piece, bool more) override;
    ERequestCheck IsRequestValid(const SHttpReqParameters& parameters) override;
    bool MayKeepSlowRequest() override;

    // The socket this task serves (for waking it at shutdown).
    ISocket* GetSocket() const { return m_pSocket; }

private:
    void ServeRequests();
    void StartRequest();
    void GiveBackSlowPlace();
    bool RegisterURL(const std::wstring& body);
    bool InitializeMimeUnpacker();
    bool FeedMimeUnpacker(const std::string& bytes);
    bool FinishMimePackage();
    // After a piece of the package: true while more follow, else the
    // package finished; any failure ends it.
    bool GoOnWithMimePackage(bool more);
    // An exception while the package was fed: its decoder and files go,
    // and the request fails.
    bool FailMimePackage();
    // The JMF of a package that was not decoded whole, refused; false when
    // there is none to answer.
    bool RefuseUnstoredPackage(CMIMEParserOutput* output);
    // The JDF part's characters; empty (refused as unreadable later) when
    // its bytes are not in the encoding they claim.
    JDF::WString ReadJDFPart(const CMIMEParserOutput& output);
    void ReleaseMimeUnpacker(bool removeCacheFiles);

    IJMFIntake* m_pIntake;
    CJMFInterpreter* m_pInterpreter;
    // Owned by the task until Execute hands it to the listener, which
    // keeps it for the rest of the task's life.
    ISocket* m_pSocket;
    std::unique_ptr<IHttpListener> m_pListener;
    ITaskOwner* m_pOwner = nullptr;
    CSlowRequestShare* m_pSlowShare;
    // The current request holds a place of the slow share.
    bool m_bHoldsSlowPlace = false;
    Logger* m_logger;

    // State of the current request.
    // The answer to the request, as it goes out.
    CSpooledText m_answer;
    std::wstring m_strDeviceID;
    std::string m_strBody;
    std::string m_strContentType;
    std::unique_ptr<COverlappedMimeUnpacker> m_pDecoder;
    // The decoder of a package that was read whole: it goes back to the
    // set once the answer is out, so that recycling its threads and rings
    // is no part of the time the client waits.
    std::unique_ptr<COverlappedMimeUnpacker> m_pAnsweredDecoder;
    // The current MIME package has failed; its remaining pieces are
    // dropped rather than fed to a decoder that would start mid-package.
    bool m_bMimeFailed = false;
};
