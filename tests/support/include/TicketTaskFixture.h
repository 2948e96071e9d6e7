#pragma once

// Tests of the ticket tasks and their chains: the private job database,
// the real ticket access controller, a test printer behind print server 1,
// and processing sequences of the tiny test steps (libseqstep_*.so, which
// report each call through RecordStepCall; the test program defines and
// exports it, as well as CreateJDFToMarloJobConverter). The socket library
// is initialised, as the connector does at its start. Link controller,
// taskrunner, jdfsequencebuilder, jdfassist, configstore,
// jobstore_internals, wx::net, testdoubles, testdatabase and testhelpers,
// and define
// TEST_STEP_DIR as the folder of the test steps.

#include "JDFSequenceBuilder.h"
#include "RawHttp.h"
#include "JDFTicketAccessController.h"
#include "JobStoreTestSuite.h"
#include "ScratchFolder.h"
#include "TaskTestPrinter.h"
#include "TestServerMonitors.h"

#include <wx/socket.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

class CTicketTaskFixture : public CJobStoreTestSuite
{
protected:
    void SetUp() override
    {
        CJobStoreTestSuite::SetUp();
        wxSocketBase::Initialize();
        CTaskJobConverter::DeviceId().clear();
        m_pMonitor = m_hub.AddMonitor(1);
        m_pMonitor->SetMachine(m_machine);
    }

    void TearDown() override { wxSocketBase::Shutdown(); }

    static std::wstring DigitalPrintingTicket(const std::wstring& id = L"DP1")
    {
        return L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"" + id
               + L"\" Type=\"DigitalPrinting\" JobID=\"J1\" Status=\"Waiting\" Version=\"1.3\"/>";
    }

    // A new JDFTICKET row as the intake writes it; its queue entry id.
    static std::wstring AddEntry(const std::wstring& jdf, int state = 2, const std::wstring& holdDeviceId = L"Printer1",
                                 const std::wstring& senderId = L"Sender1")
    {
        TicketTableRecord row;
        row.m_jdf = jdf;
        row.m_state = state;
        row.m_status = state == 3 ? 10 : 1;
        row.m_holdDeviceId = holdDeviceId;
        row.m_senderId = senderId;
        row.m_jobId = L"J1";
        row.m_statusMessage = state == 3 ? L"Held" : L"Waiting";
        EXPECT_TRUE(Tickets()->AddTicket(&row));
        return row.m_queueEntryId;
    }

    static void AddContent(const std::wstring& queueEntryId, const std::wstring& cachedPath, const std::wstring& runId,
                           int cacheState, const std::wstring& remoteUrl = L"", const std::wstring& previewPath = L"")
    {
        ContentTableRecord row;
        row.m_queueEntryId = queueEntryId;
        row.m_cachedFilePath = cachedPath;
        row.m_runId = runId;
        row.m_cacheState = cacheState;
        row.m_remoteUrl = remoteUrl;
        row.m_previewCachedFilePath = previewPath;
        EXPECT_TRUE(CDataAccessProvider::GetInstance()->GetContentDataProvider()->AddRecord(&row));
    }

    // A status subscription; its id.
    static int AddSubscription(const std::wstring& url, const std::wstring& queueEntryId, const std::wstring& senderId,
                               const std::wstring& query, const std::wstring& deviceId = L"")
    {
        StatusSubTableRecord row;
        row.m_url = url;
        row.m_subscription = query;
        row.m_queueEntryId = queueEntryId;
        row.m_senderId = senderId;
        row.m_deviceId = deviceId;
        row.m_jobId = queueEntryId == L"-1" ? L"" : L"J1";
        row.m_jobDetailLevel = L"Brief";
        EXPECT_TRUE(CDataAccessProvider::GetInstance()->GetStatusSubDataProvider()->AddRecord(&row));
        return row.m_id;
    }

    static TicketTableRecord Row(const std::wstring& queueEntryId)
    {
        TicketTableRecord row;
        EXPECT_TRUE(Tickets()->GetTicketRecord(queueEntryId, &row));
        return row;
    }

    // A sequence of the named test steps ("zero", "denied", "minus2",
    // "five"), built in a folder of its own as the connector builds it
    // from "jdfproc.xml" in its working directory.
    std::unique_ptr<CJDFSequenceBuilder> BuildSequence(const std::vector<std::string>& steps)
    {
        namespace fs = std::filesystem;
        m_sequenceFolders.push_back(std::make_unique<CScratchFolder>());
        const fs::path& folder = m_sequenceFolders.back()->Path();
        std::string text = "<?xml version=\"1.0\"?>\n<JDFProcessors ICSName=\"Base\">\n";
        for (const std::string& step : steps)
        {
            const std::string library = "libseqstep_" + step + ".so";
            if (!fs::exists(folder / library))
                fs::create_symlink(fs::path(TEST_STEP_DIR) / library, folder / library);
            text += "  <Module Name=\"" + library + "\"/>\n";
        }
        std::ofstream(folder / "jdfproc.xml", std::ios::binary) << text << "</JDFProcessors>\n";
        const fs::path previous = fs::current_path();
        fs::current_path(folder);
        auto builder = std::make_unique<CJDFSequenceBuilder>();
        fs::current_path(previous);
        return builder;
    }

    // The ReturnQueueEntryParams of a posted return package, read by
    // Python's email package in a folder of its own; the JDF part in jdf.
    static JDF::KElement ReturnParams(const std::string& request, std::string& jdf, JDF::JDFParser& parser)
    {
        CScratchFolder folder;
        const std::filesystem::path path = folder.Path();
        std::ofstream(path / "request", std::ios::binary)
            << RawRequestHeader(request, "content-type") << "\n" << RawRequestBody(request);
        const std::string command = "/usr/bin/python3 '" PACKAGE_READER "' '" + (path / "request").string() + "' '"
                                    + path.string() + "' > '" + (path / "parts").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        jdf = ReadWhole(path / "part-1");
        if (!parser.StringParse(ReadWhole(path / "part-0")))
            return JDF::KElement();
        return parser.GetDocument().GetRoot().GetElement(L"Command").GetElement(L"ReturnQueueEntryParams");
    }
    static std::string ReadWhole(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::shared_ptr<CTaskMachine> m_machine = std::make_shared<CTaskMachine>();
    CTestServerMonitorHub m_hub;
    CTestServerMonitor* m_pMonitor = nullptr;
    CJDFTicketAccessController m_accessController;

private:
    std::vector<std::unique_ptr<CScratchFolder>> m_sequenceFolders;
};
