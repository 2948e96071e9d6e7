#pragma once

// Tests of the controller library run against the private job database,
// with the configuration and the registry's files in a folder of their own.

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "ScratchFolder.h"
#include "TestJobStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ControllerDatabaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Folder() = std::make_unique<CScratchFolder>();
        ASSERT_TRUE(TestDatabase::UseForJobStore(Folder()->Path()));
        ASSERT_TRUE(ConfigStore::Initialize((Folder()->Path() / "configuration.xml").wstring()));
    }
    static void TearDownTestSuite()
    {
        CDataAccessProvider::DeleteInstance();
        ConfigStore::UnInitialize();
        Folder().reset();
    }
    void SetUp() override { ASSERT_TRUE(TestDatabase::ResetTables()); }

    static ITicketDataProvider* Tickets() { return CDataAccessProvider::GetInstance()->GetTicketDataProvider(); }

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

private:
    static std::unique_ptr<CScratchFolder>& Folder()
    {
        static std::unique_ptr<CScratchFolder> folder;
        return folder;
    }
};
