#pragma once

// Tests of the controller library run against the private job database,
// with the configuration and the registry's files in a folder of their own.

#include "JobStoreTestSuite.h"

#include <string>

class ControllerDatabaseTest : public CJobStoreTestSuite
{
protected:
    // A new JDFTICKET row; its queue entry id.
    static std::wstring AddTicket(const std::wstring& jdf, const std::wstring& holdDeviceId = L"")
    {
        TicketTableRecord row;
        row.m_jdf = jdf;
        row.m_holdDeviceId = holdDeviceId;
        row.m_state = 2;
        EXPECT_TRUE(Tickets()->AddTicket(&row));
        return row.m_queueEntryId;
    }
};
