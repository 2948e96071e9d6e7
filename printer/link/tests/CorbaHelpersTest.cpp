// Registering and finding objects in the private naming service, and the
// exact failure texts of each way a lookup or a registration fails.

#include "DoubleNaming.h"
#include "LinkTestEnvironment.h"
#include "QvORB.hh"
#include "QvCorbaClient.h"
#include "QvCorbaServer.h"
#include "QvWare.h"
#include "TestJobServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace
{
// A module the tests register; of no interface but ModuleBase.
class CTestModule : public POA_QvORB::ModuleBase
{
public:
    void initialize() override {}
    CORBA::Boolean waitForInitialize(CORBA::Long) override { return true; }
    CORBA::Boolean ping() override { return true; }
};

// A context name of this process, so a run finds it unbound.
std::string OwnContext(const char* name)
{
    // With process id 4711, "LinkTestContext" becomes "LinkTestContext-4711", so contexts left in
    // a long-running naming service by earlier runs do not normally collide with this one.
    return std::string(name) + "-" + std::to_string(getpid());
}

// The caller owns the returned reference and has to release it; the tests do so by holding it in a
// CORBA::Object_var.
CORBA::Object_ptr ReferenceOf(PortableServer::ServantBase* servant)
{
    // _default_POA() hands over a reference that must be released, hence the _var.
    PortableServer::POA_var poa = servant->_default_POA();
    return poa->servant_to_reference(servant);
}

// The reference getReference answered, or the exception it threw as
// ("Error" or "TransientError", its text).
struct Lookup
{
    // Stays nil when getReference throws, because the assignment in Find is then never reached.
    QvORB::ModuleBase_var reference;
    std::string kind;
    std::string text;
};

// T is the interface the client narrows to, while the result is kept as ModuleBase, so T has to be
// an interface whose reference converts to that.
template <typename T>
Lookup Find(const std::string& service, const std::string& context, const char* nameServiceId = "NameService")
{
    Lookup lookup;
    try
    {
        Qv::CorbaClient<T> client(service, nameServiceId, context);
        lookup.reference = client.getReference();
    }
    catch (const typename Qv::CorbaClient<T>::TransientError& error)
    {
        // Handlers are tried in the order written, so a TransientError gets its own label before
        // the Qv::Error handler is considered.
        lookup.kind = "TransientError";
        lookup.text = error.what();
    }
    catch (const Qv::Error& error)
    {
        lookup.kind = "Error";
        lookup.text = error.what();
    }
    return lookup;
}

// Makes "DeadNames" an initial reference id that resolves to an address where no server answers.
// An unknown id fails in resolve_initial_references(), whereas this one gets past that step and
// fails on the first remote call.
void RegisterDeadNamingService()
{
    CORBA::ORB_var orb = LinkTest::Orb();
    // The TRANSIENT_ConnectFailed texts expected below hold only while nothing listens on this
    // port.
    const std::string location = "corbaloc::127.0.0.1:" + std::to_string(TestJobServer::FreeLoopbackPort()) + "/NameService";
    CORBA::Object_var dead = orb->string_to_object(location.c_str());
    try
    {
        // The ORB outlives a single test and refuses an id it already has. A second call therefore
        // picks a new port but leaves the first registration in force, which serves equally well.
        orb->register_initial_reference("DeadNames", dead);
    }
    catch (const CORBA::ORB::InvalidName&)
    {
        // Registered by an earlier test of this process.
    }
}
} // namespace

// Compares references with _is_equivalent rather than by pointer, since a lookup yields its own
// reference object for the same servant.
TEST(CorbaHelpersTest, RegistrationCreatesOrReusesTheContextAndTheNewestRegistrationWins)
{
    const std::string context = OwnContext("LinkTestContext");
    CTestModule* first = Qv::CorbaServer<CTestModule>("First", "NameService", context).registerServer();
    CTestModule* second = Qv::CorbaServer<CTestModule>("Second", "NameService", context).registerServer();

    Lookup found = Find<QvORB::ModuleBase>("First", context);
    // A failed lookup leaves the reference nil, so the test has to stop here before calling
    // operations on it.
    ASSERT_EQ(found.kind, "") << found.text;
    CORBA::Object_var firstReference = ReferenceOf(first);
    EXPECT_TRUE(found.reference->_is_equivalent(firstReference));
    found = Find<QvORB::ModuleBase>("Second", context);
    ASSERT_EQ(found.kind, "") << found.text;
    CORBA::Object_var secondReference = ReferenceOf(second);
    EXPECT_TRUE(found.reference->_is_equivalent(secondReference)) << "the second name reuses the context";

    // Registers a new servant under a name that is already bound. The lookup must then give the
    // new servant and no longer the first one, so registration has to replace the binding instead
    // of failing on it.
    CTestModule* again = Qv::CorbaServer<CTestModule>("First", "NameService", context).registerServer();
    found = Find<QvORB::ModuleBase>("First", context);
    ASSERT_EQ(found.kind, "") << found.text;
    CORBA::Object_var againReference = ReferenceOf(again);
    EXPECT_TRUE(found.reference->_is_equivalent(againReference));
    EXPECT_FALSE(found.reference->_is_equivalent(firstReference));
    EXPECT_TRUE(found.reference->ping());
}

// Each row breaks the lookup at a different stage: initial reference, naming service, name,
// object, interface. Callers and logs see these texts, so a changed wording shows up here.
TEST(CorbaHelpersTest, EachFailedLookupGivesItsExactText)
{
    RegisterDeadNamingService();
    CORBA::ORB_var orb = LinkTest::Orb();
    CORBA::Object_var dead = LinkTest::DeadObject();
    DoubleNaming::Bind(orb, "LinkTestStopped", dead);
    // Serves two rows: "unbound context" uses this bound name so that only the context is wrong,
    // and "object of another interface" needs a live object that is a ModuleBase but no Adapter.
    Qv::CorbaServer<CTestModule>("LinkTestModule", "NameService", QV_WARE_DEFAULT_CONTEXT).registerServer();
    const std::string context = QV_WARE_DEFAULT_CONTEXT;

    const struct
    {
        const char* name;
        // The std::function hides the template argument of Find, so the row that asks for an
        // Adapter fits in the same table. The lambdas capture context by reference and run while
        // it is still in scope.
        std::function<Lookup()> lookup;
        const char* kind;
        std::string text;
    } cases[] = {
        {"unbound name", [&] { return Find<QvORB::ModuleBase>("NoSuchService", context); }, "Error",
         "CorbaClient name resolution failed: service=\"NoSuchService\", context=\"" + context + "\""},
        {"unbound context", [&] { return Find<QvORB::ModuleBase>("LinkTestModule", "NoSuchContext"); }, "Error",
         "CorbaClient name resolution failed: service=\"LinkTestModule\", context=\"NoSuchContext\""},
        {"unknown naming-service id", [&] { return Find<QvORB::ModuleBase>("X", context, "NoSuchNames"); }, "Error",
         "CorbaClient resolve_initial_references() failed"},
        {"naming service not running", [&] { return Find<QvORB::ModuleBase>("X", context, "DeadNames"); }, "Error",
         "CorbaServer root naming context narrow() failed due to CORBA::SystemException TRANSIENT, minor "
         "TRANSIENT_ConnectFailed : service=\"X\", context=\"" + context + "\""},
        {"server of the object not running", [&] { return Find<QvORB::ModuleBase>("LinkTestStopped", context); },
         "TransientError", "CorbaClient not yet ready, try again"},
        {"object of another interface", [&] { return Find<QvORB::Adapter>("LinkTestModule", context); }, "Error",
         "CorbaClient narrow() failed \" CorbaClient object reference narrow() failed\" : service=\"LinkTestModule\", "
         "context=\"" + context + "\""},
    };
    for (const auto& c : cases)
    {
        const Lookup lookup = c.lookup();
        EXPECT_EQ(lookup.kind, c.kind) << c.name;
        EXPECT_EQ(lookup.text, c.text) << c.name;
        EXPECT_TRUE(CORBA::is_nil(lookup.reference)) << c.name;
    }
}

TEST(CorbaHelpersTest, RegistrationWithoutANamingServiceIsAnError)
{
    RegisterDeadNamingService();
    try
    {
        // Registration reaches the naming service through the same root context step as a lookup,
        // so the expected text matches the "naming service not running" row apart from the service
        // name.
        Qv::CorbaServer<CTestModule>("Orphan", "DeadNames", QV_WARE_DEFAULT_CONTEXT).registerServer();
        FAIL() << "registered without a naming service";
    }
    catch (const Qv::Error& error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "CorbaServer root naming context narrow() failed due to CORBA::SystemException TRANSIENT, minor "
                  "TRANSIENT_ConnectFailed : service=\"Orphan\", context=\"" +
                      std::string(QV_WARE_DEFAULT_CONTEXT) + "\"");
    }
}
