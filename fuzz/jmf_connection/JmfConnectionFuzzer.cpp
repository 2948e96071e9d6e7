// One whole JMF connection: the input arrives through a socket pair as
// one peer's bytes and is served by the JMF server's connection task with
// the real interpreter and intake (text JMF, MIME packages with their
// decoder threads, recipient registrations, the device page), while the
// job database cannot be reached. Files of a request (cache files,
// downloads, JMF logs) stay in the work folder and are removed after each
// input.

#include "FuzzConfiguration.h"
#include "FuzzSandbox.h"
#include "SilentLog.h"
#include "SocketPairPeer.h"

#include "ClientReceiverTask.h"
#include "ClientSocket.h"
#include "ConfigStore.h"
#include "JMFIntake.h"
#include "JMFInterpreter.h"
#include "QueueController.h"
#include "RecordingTicketController.h"

#include <wx/init.h>
#include <wx/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The folders a request may write in, all below one that is emptied after
// each input.
struct SFolders
{
    std::string run;
    std::vector<std::string> made;
};

const SFolders& Folders()
{
    static const SFolders folders = [] {
        SFolders result;
        result.run = fuzzsupport::WorkFolder() + "/run";
        for (const char* name : {"download/JDF", "cache", "log/JMFReceived", "log/JMFResponse", "temp", "db", "upload"})
            result.made.push_back(result.run + "/" + name);
        return result;
    }();
    return folders;
}

void MakeFolders()
{
    for (const std::string& folder : Folders().made)
        std::filesystem::create_directories(folder);
}

// What the connector's start-up does, with every folder in the work folder,
// JMF logs on, no pause between reads and a database port that refuses.
struct SConnector
{
    CRecordingTicketController m_ticketController;
    CQueueController m_queues;
    CJMFIntake m_intake{&m_ticketController, nullptr, &m_queues};
    CJMFInterpreter m_interpreter{&m_intake};

    SConnector()
    {
        fuzzsupport::SilenceLog();
        if (!wxInitialize())
            std::abort();
        wxSocketBase::Initialize();
        const std::string& run = Folders().run;
        MakeFolders();
        fuzzsupport::OpenConfiguration({{"Listener/SleepTimeBetweenReads", 0},
                                        {"Socket/Timeout", 2},
                                        {"Log/JMF", 2},
                                        {"Http/MaxTextBodySize", 1 << 20},
                                        {"Http/MaxInflatedSize", 1 << 20}},
                                       {{"DB/IP", "tcp://127.0.0.1:1"},
                                        {"DownloadPath/Path", run + "/download"},
                                        {"Listener/FileCacheFolder", run + "/cache"},
                                        {"LogPath/Path", run + "/log"},
                                        {"Temp/Path", run + "/temp"},
                                        {"DB/Path", run + "/db"},
                                        {"FileUploadPath/Path", run + "/upload"}});
        ConfigStore::SetAgentSenderID();
        m_queues.Startup();
        std::wstring device = L"FuzzDevice";
        m_queues.AddQueue(device);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SConnector connector;
    {
        fuzzsupport::CGuardedInput guard;
        fuzzsupport::CSocketPairPeer peer(data, size);
        const int descriptor = peer.TakeServerDescriptor();
        if (descriptor != -1)
        {
            CClientReceiverTask task(&connector.m_intake, &connector.m_interpreter, new CClientSocket(descriptor));
            task.Execute(nullptr);
        }
    }
    fuzzsupport::EmptyFolder(Folders().run);
    MakeFolders();
    return 0;
}
