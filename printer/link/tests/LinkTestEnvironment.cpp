/*
 * Opens the process configuration and its ORB ahead of the tests, closes the configuration after
 * them, and hands the tests ORB references and a reference to an unserved port.
 */
#include "LinkTestEnvironment.h"

#include "ConfigStore.h"
#include "QvCorbaOrb.h"
#include "TestJobServer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
class LinkEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const std::filesystem::path folder = std::filesystem::path(TEST_WORK_DIR);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(TestJobServer::OpenConfiguration(folder.string())) << "no configuration or ORB";
    }
    void TearDown() override { ConfigStore::UnInitialize(); }
};

// The initialiser registers the environment during static initialisation, before RUN_ALL_TESTS();
// gtest owns and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LinkEnvironment);
} // namespace

namespace LinkTest
{
CORBA::ORB_ptr Orb()
{
    // _duplicate() adds a count that the caller must release, as DeadObject() does through its
    // ORB_var.
    return CORBA::ORB::_duplicate(Qv::CorbaOrb::createInstance()->getOrb());
}

CORBA::Object_ptr DeadObject()
{
    CORBA::ORB_var orb = Orb();
    const std::string port = std::to_string(TestJobServer::FreeLoopbackPort());
    const std::string location = "corbaloc::127.0.0.1:" + port + "/Gone";
    return orb->string_to_object(location.c_str());
}
} // namespace LinkTest
