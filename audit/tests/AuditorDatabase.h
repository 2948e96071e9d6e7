#pragma once

// Auditor tests run against the private job database with the real ticket
// access controller; the configuration lives in a folder of their own.

#include "DeviceJobEventInfo.h"
#include "JDFTicketAccessController.h"
#include "JobAuditor.h"
#include "JobStoreTestSuite.h"
#include "jdf/JDF.h"

#include <fstream>
#include <iterator>
#include <string>

class AuditorDatabaseTest : public CJobStoreTestSuite
{
public:
    static void SetUpTestSuite()
    {
        CJobStoreTestSuite::SetUpTestSuite();
        ConfigStore::SetStringAttribute("Agent/Name", L"Connector");
        ConfigStore::SetStringAttribute("Agent/Version", L"3.1");
    }

    static std::wstring Fixture(const std::string& name)
    {
        std::ifstream file(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
        EXPECT_TRUE(file.good()) << name;
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return JDF::WString(text);
    }

    // A new JDFTICKET row with the JDF, read back as the handlers read it.
    static TicketTableRecord AddTicket(const std::wstring& jdf, const std::wstring& jobId = L"J",
                                       const std::wstring& jobPartId = L"P")
    {
        TicketTableRecord row;
        row.m_jdf = jdf;
        row.m_jobId = jobId;
        row.m_jobPartId = jobPartId;
        row.m_holdDeviceId = L"DEV1";
        row.m_state = 2;
        EXPECT_TRUE(Tickets()->AddTicket(&row));
        TicketTableRecord stored;
        EXPECT_TRUE(Tickets()->GetTicketRecord(row.m_queueEntryId, &stored));
        return stored;
    }

    static std::wstring StoredJDF(const std::wstring& queueEntryId)
    {
        std::wstring jdf;
        EXPECT_TRUE(Tickets()->GetJDF(queueEntryId, jdf));
        return jdf;
    }

    // The document of a JDF text; a null document when it does not parse.
    static JDF::JDFDoc Parse(const std::wstring& text)
    {
        JDF::JDFParser parser;
        return parser.StringParse(JDF::WString(text)) ? parser.GetDocument() : JDF::JDFDoc();
    }

    // The node whose ID is given, anywhere in the document.
    static JDF::JDFNode NodeWithID(const JDF::JDFDoc& doc, const wchar_t* id)
    {
        for (const JDF::JDFNode& node : doc.GetJDFRoot().GetvJDFNode())
        {
            if (node.GetID() == id)
                return node;
        }
        return JDF::JDFNode();
    }
};
