#pragma once

// A test suite that runs against the private job database, with the
// configuration and the registry's files in a scratch folder of its own;
// every test starts with empty tables. Link configstore,
// jobstore_internals, testdatabase and testhelpers.

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "ScratchFolder.h"
#include "TestJobStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

class CJobStoreTestSuite : public ::testing::Test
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
    // The suite's working folder.
    static const std::filesystem::path& WorkFolder() { return Folder()->Path(); }

private:
    static std::unique_ptr<CScratchFolder>& Folder()
    {
        static std::unique_ptr<CScratchFolder> folder;
        return folder;
    }
};
