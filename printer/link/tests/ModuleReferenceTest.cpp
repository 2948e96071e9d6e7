// The module reference against the job-server double, whose job-server
// object is a module-base object.

#include "LogCapture.h"
#include "ModuleReference.h"
#include "TestJobServer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const char* const NAMES = "NameService";
const char* const JOB_SERVER = "QvJobServer";

// Counts by operation name in the double's call record. The expected totals, 1 and then 2, rely on
// the control reset in SetUp().
size_t InitializeCalls(QvJobServerDouble::Control_ptr control)
{
    QvJobServerDouble::CallRecordSequence_var calls = control->calls();
    size_t count = 0;
    for (CORBA::ULong i = 0; i < calls->length(); ++i)
        count += std::string(calls[i].operation.in()) == "initialize" ? 1 : 0;
    return count;
}

// getModule() gives the caller a reference to release, which the _var does on return, so asking
// leaves no extra count behind.
bool Holds(CModuleReference& reference)
{
    QvORB::ModuleBase_var module = reference.getModule();
    return !CORBA::is_nil(module);
}

class ModuleReferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control = TestJobServer::ResetControl();
        ASSERT_FALSE(CORBA::is_nil(control));
    }

    QvJobServerDouble::Control_var control;
};
} // namespace

TEST_F(ModuleReferenceTest, ConnectsInitialisesPingsAndDisconnects)
{
    CModuleReference reference(NAMES, JOB_SERVER, CModuleReference::TYPE_ADAPTER);
    ASSERT_TRUE(Holds(reference));
    EXPECT_EQ(InitializeCalls(control), 1u);
    QvORB::ModuleBase_var module = reference.getModule();
    EXPECT_TRUE(module->ping()) << "a reference of its own";
    EXPECT_TRUE(reference.ping());
    EXPECT_TRUE(Holds(reference));

    control->setPingAnswer(false);
    EXPECT_FALSE(reference.ping()) << "the module's answer";
    EXPECT_FALSE(Holds(reference)) << "a false answer ends the connection";
    // With no module held, ping() answers true. A true answer therefore does not prove a
    // connection, which is why Holds() is checked beside it throughout these tests.
    EXPECT_TRUE(reference.ping()) << "not connected";

    control->setPingAnswer(true);
    EXPECT_TRUE(reference.connect());
    // The count goes from 1 to 2 because connecting again initialises the module again; the pings
    // and getModule() calls in between added none.
    EXPECT_EQ(InitializeCalls(control), 2u);
    reference.disconnect();
    EXPECT_FALSE(Holds(reference));
    EXPECT_TRUE(reference.ping()) << "not connected";
    EXPECT_FALSE(Holds(reference));
}

TEST_F(ModuleReferenceTest, AModuleThatCannotBeReachedPingsFalseAndIsFoundAgainWhenBack)
{
    CModuleReference reference(NAMES, JOB_SERVER, CModuleReference::TYPE_ADAPTER, true);
    ASSERT_TRUE(Holds(reference));
    // The control comes from the double that is about to stop, so its reference is dropped first
    // and the rest of the test does without it.
    control = QvJobServerDouble::Control::_nil();
    ASSERT_TRUE(TestJobServer::StopDouble());
    // Starts as true, so that a ping() that throws and assigns nothing also fails the check for
    // false below.
    bool pinged = true;
    EXPECT_NO_THROW(pinged = reference.ping());
    EXPECT_FALSE(pinged);
    EXPECT_FALSE(Holds(reference));

    ASSERT_TRUE(TestJobServer::StartDouble());
    EXPECT_TRUE(reference.connect());
    EXPECT_TRUE(reference.ping());
}

TEST_F(ModuleReferenceTest, AFailedLookupLeavesItUnconnectedWithTheLogLineAndNoException)
{
    // The first two rows differ in the reconnect flag alone, which changes "connect" to
    // "reconnect" in the line. The other rows fail at a later step, the narrowing, and at an
    // earlier one, finding the naming service.
    const struct
    {
        const char* name;
        const char* nameServiceId;
        const char* service;
        bool reconnect;
        const wchar_t* line;
    } cases[] = {
        {"an unbound name", NAMES, "QvNobody", false,
         L"Module connect error. CorbaClient name resolution failed: service=\"QvNobody\""},
        {"an unbound name, reconnecting", NAMES, "QvNobody", true,
         L"Module reconnect error. CorbaClient name resolution failed: service=\"QvNobody\""},
        {"an object of another interface", NAMES, "QvJobServerControl", false,
         L"Module connect error. CorbaClient narrow() failed"},
        {"an unknown naming-service id", "NoSuchNames", JOB_SERVER, false,
         L"Module connect error. CorbaClient resolve_initial_references() failed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made before the reference, so the capture covers construction too, and made anew for
        // each row, so a line logged by an earlier row cannot satisfy this one.
        CLogCapture log;
        CModuleReference reference(c.nameServiceId, c.service, CModuleReference::TYPE_MODULE, c.reconnect);
        EXPECT_FALSE(Holds(reference));
        EXPECT_FALSE(reference.connect());
        EXPECT_TRUE(log.Contains(c.line));
        EXPECT_TRUE(reference.ping()) << "not connected";
    }
}

TEST_F(ModuleReferenceTest, AStoppedNamingServiceLeavesItUnconnectedAndALaterConnectFindsTheModule)
{
    ASSERT_TRUE(TestJobServer::StopNames());
    {
        CLogCapture log;
        // True until Holds() says otherwise, so an exception from the constructor fails this check
        // as well as the no-throw one.
        bool connected = true;
        EXPECT_NO_THROW({
            CModuleReference reference(NAMES, JOB_SERVER, CModuleReference::TYPE_MODULE);
            connected = Holds(reference);
        });
        EXPECT_FALSE(connected);
        EXPECT_TRUE(log.Contains(L"Module connect error. CorbaServer root naming context narrow() failed"));
    }
    ASSERT_TRUE(TestJobServer::StartNames());
    // A new reference, since the one above ended with its block. It can connect only if JOB_SERVER
    // is bound again after the restart.
    CModuleReference reference(NAMES, JOB_SERVER, CModuleReference::TYPE_MODULE);
    EXPECT_TRUE(Holds(reference));
}
