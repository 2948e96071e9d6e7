#include "LinkTestEnvironment.h"

#include "ConfigStore.h"
#include "QvCorbaOrb.h"
#include "TestJobServer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LinkEnvironment);
} // namespace

namespace LinkTest
{
CORBA::ORB_ptr Orb()
{
    return CORBA::ORB::_duplicate(Qv::CorbaOrb::createInstance()->getOrb());
}

int ClosedLoopbackPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

CORBA::Object_ptr DeadObject()
{
    CORBA::ORB_var orb = Orb();
    const std::string location = "corbaloc::127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/Gone";
    return orb->string_to_object(location.c_str());
}
} // namespace LinkTest
