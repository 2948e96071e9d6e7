// What a SOAP content server answers, read by the SOAP content downloader
// (both of its calls: to a named file and, with progress, into a folder).
// The input is the whole answer, served over loopback TCP by a responder
// of the target.

#include "FetchedFiles.h"
#include "FuzzConfiguration.h"
#include "FuzzSandbox.h"
#include "LoopbackResponder.h"
#include "SilentLog.h"

#include "SOAPDownloader.h"
#include "StringUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

struct SPeer
{
    fuzzsupport::CLoopbackResponder m_responder;

    SPeer()
    {
        fuzzsupport::SilenceLog();
        fuzzsupport::OpenConfiguration({}, {{"DownloadPath/Path", fuzzsupport::WorkFolder() + "/default"}});
    }
};

void Progress(void*, int percent)
{
    if (percent < 0 || percent > 100)
    {
        std::fprintf(stderr, "soap_reply: progress outside 0 to 100\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SPeer peer;
    fuzzsupport::CGuardedInput guard;
    const std::string answer(reinterpret_cast<const char*>(data), size);
    const std::wstring url = StringUtils::UniFromUTF8(peer.m_responder.Url("soap") + "/files/page.pdf");
    const std::wstring folder = StringUtils::UniFromUTF8(fuzzsupport::FetchFolder() + "/");

    peer.m_responder.Answer(answer);
    {
        SOAPDownloader downloader;
        std::wstring localPath = L"page.pdf";
        const int result = downloader.DownLoad(url, folder, localPath);
        peer.m_responder.Finish();
        fuzzsupport::CheckFetchedFiles("soap_reply", fuzzsupport::FetchFolder(), result == TRANSFER_OK, size);
    }

    peer.m_responder.Answer(answer);
    {
        SOAPDownloader downloader;
        std::wstring localPath;
        const int result = downloader.DownLoad2(url, folder, localPath, nullptr, Progress);
        peer.m_responder.Finish();
        fuzzsupport::CheckFetchedFiles("soap_reply", fuzzsupport::FetchFolder(), result == TRANSFER_OK, size);
    }
    return 0;
}
