// What an HTTP peer answers, read as the connector reads answers: the HTTP
// client of the JMF senders (status line, headers, plain, chunked and
// deflate-coded bodies) and the HTTP content downloader's fetch into a file. The input is
// the whole answer, served over loopback TCP by a responder of the target.

#include "FetchedFiles.h"
#include "FuzzConfiguration.h"
#include "FuzzSandbox.h"
#include "LoopbackResponder.h"
#include "SilentLog.h"

#include "FileDownLoader.h"
#include "HTTPDownloader.h"
#include "HttpClientInterface.h"
#include "NetStackInterface.h"
#include "StringUtils.h"

#include <wx/app.h>
#include <wx/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

struct SPeer
{
    fuzzsupport::CLoopbackResponder m_responder;

    SPeer()
    {
        fuzzsupport::SilenceLog();
        if (!wxInitialize())
            std::abort();
        wxSocketBase::Initialize();
        // Small bounds, so that inputs reach them; waits that end soon.
        fuzzsupport::OpenConfiguration({{"Socket/Timeout", 2},
                                        {"Http/MaxHeaderLineLength", 256},
                                        {"Http/MaxHeaderLines", 24},
                                        {"Http/MaxTextBodySize", 65536},
                                        {"Http/MaxChunkSize", 4096},
                                        {"Http/MaxInflatedSize", 1 << 20},
                                        {"Download/MaxBytes", 65536}},
                                       {{"DownloadPath/Path", fuzzsupport::WorkFolder() + "/default"}});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SPeer peer;
    fuzzsupport::CGuardedInput guard;
    const std::string answer(reinterpret_cast<const char*>(data), size);

    // As a JMF sender posts: connect, send, read the whole answer.
    peer.m_responder.Answer(answer);
    {
        const std::unique_ptr<IHttpClient> client(
            CNetStackInterface::GetInstance()->GetHttpClient(StringUtils::UniFromUTF8(peer.m_responder.Url() + "/")));
        client->SetTimeOut(2);
        NetworkErrorPtr error(client->ConnectToServer(nullptr));
        if (!error)
            error.reset(client->Send("<JMF/>"));
        std::string body;
        if (!error)
            error.reset(client->ReadResponse(body));
    }
    peer.m_responder.Finish();

    peer.m_responder.Answer(answer);
    std::wstring localPath;
    HTTPDownloader downloader;
    const int result = downloader.DownLoad(StringUtils::UniFromUTF8(peer.m_responder.Url() + "/jobs/page.pdf"),
                                           StringUtils::UniFromUTF8(fuzzsupport::FetchFolder() + "/"), localPath);
    peer.m_responder.Finish();
    fuzzsupport::CheckFetchedFiles("http_client", fuzzsupport::FetchFolder(), result == TRANSFER_OK, size);
    return 0;
}
