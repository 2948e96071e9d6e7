/*
 * Checks that the object maker creates its objects once and owns the dispatcher given to it, and
 * that the connector server exists as a single instance between create and delete. Most checks
 * compare pointers: a getter called twice must answer with the same address. Ownership is checked
 * by counting destructor calls.
 */
#include "ConnectorCoreObjectMaker.h"
#include "ConnectorServer.h"

#include "IJobEventDispatcher.h"

#include <gtest/gtest.h>

TEST(CoreObjectMakerTest, EveryGetterMakesItsObjectOnceAndTheAuditorMakesTheAccessController)
{
    CConnectorCoreObjectMaker maker;
    IJobAuditor* auditor = maker.GetJDFJobAuditor();
    IJDFTicketAccessController* accessController = maker.GetJDFTicketAccessController();
    ASSERT_NE(auditor, nullptr);
    ASSERT_NE(accessController, nullptr);
    EXPECT_EQ(maker.GetJDFJobAuditor(), auditor);
    EXPECT_EQ(maker.GetJDFTicketAccessController(), accessController);

    CJMFServer* server = maker.GetJMFServer();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(maker.GetJMFServer(), server);
    CJDFSequenceBuilder* builder = maker.GetJDFSequenceBuilder();
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(maker.GetJDFSequenceBuilder(), builder);

    // Later calls do not look at their arguments.
    CJMFIntake* intake = maker.GetJMFIntake(nullptr, nullptr, nullptr);
    ASSERT_NE(intake, nullptr);
    // Serves purely as a non-null pointer that differs from the first call's arguments. It must
    // not be dereferenced, as the maker is no ticket controller.
    auto* other = reinterpret_cast<IJDFTicketController*>(&maker);
    EXPECT_EQ(maker.GetJMFIntake(other, nullptr, reinterpret_cast<CQueueController*>(&maker)), intake);
}

namespace
{
// Adds one to the caller's counter when destroyed; the counter must therefore outlive it. The
// other methods just report success or zero.
class CCountedDispatcher : public IJobEventDispatcher
{
public:
    explicit CCountedDispatcher(int& deleted) : m_deleted(deleted) {}
    ~CCountedDispatcher() override { ++m_deleted; }
    int Init(IStatusSignalGenerator*, IJobAuditor*, IJDFTicketController*) override { return 0; }
    int OnJobEvent(EVENT_TYPE, void*) override { return 0; }
    bool Startup() override { return true; }
    bool Shutdown() override { return true; }

private:
    int& m_deleted;
};
} // namespace

TEST(CoreObjectMakerTest, OwnsTheCustomDispatcherAndAMakerWithoutObjectsDeletesNothing)
{
    int deleted = 0;
    {
        // The inner scope runs the maker's destructor before the count is checked.
        CConnectorCoreObjectMaker maker;
        maker.SetCustomJobEventDispatcher(new CCountedDispatcher(deleted));
    }
    EXPECT_EQ(deleted, 1);
    {
        CConnectorCoreObjectMaker unused;
    }
    EXPECT_EQ(deleted, 1);
}

TEST(ConnectorServerSingletonTest, CreateGivesTheOneServerUntilDeleted)
{
    DeleteJDFConnetorServer(); // none yet: nothing happens
    EXPECT_EQ(CDORUrezizezoServer::GetDORUrezizezoSrvrInstance(), nullptr);
    CDORUrezizezoServer* first = CreateJDFConnetorServer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CreateJDFConnetorServer(), first);
    EXPECT_EQ(CDORUrezizezoServer::GetDORUrezizezoSrvrInstance(), first);
    DeleteJDFConnetorServer();
    EXPECT_EQ(CDORUrezizezoServer::GetDORUrezizezoSrvrInstance(), nullptr);
    // Not compared with the first pointer, because the allocator may reuse the same address.
    CDORUrezizezoServer* second = CreateJDFConnetorServer();
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(CDORUrezizezoServer::GetDORUrezizezoSrvrInstance(), second);
    // Leaves no instance behind for later tests in this process.
    DeleteJDFConnetorServer();
}
