/*
 * Gives the tests their way to the running name service and job-server double. The environment
 * names the folders; the port is read from a file in the names folder, and references, ORB and
 * lookups are built on that port. Control and ResetControl fetch the double's control object
 * through Resolve, and the start and stop functions run the services' scripts and report whether
 * these succeeded.
 */
#include "TestJobServer.h"

#include "ConfigStore.h"
#include "DoubleNaming.h"
#include "QvCorbaOrb.h"

#include <cstdlib>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestJobServer
{
namespace
{
// An unset variable reads as an empty string, because building a std::string from null is not
// allowed.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool RunScript(const char* script, const char* action, const std::string& folder)
{
    // Without a folder there is no service to act on, so no script is started.
    if (folder.empty())
        return false;
    const std::string command = std::string("bash '") + script + "' " + action + " '" + folder + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}
} // namespace

std::string NamesFolder()
{
    return Environment("QVORB_NAMES_DIR");
}

int NamesPort()
{
    // If the file is missing or holds no number, the port stays 0.
    std::ifstream file(NamesFolder() + "/port");
    int port = 0;
    file >> port;
    return port;
}

std::string NameServiceReference()
{
    return "corbaname::127.0.0.1:" + std::to_string(NamesPort());
}

CORBA::ORB_ptr Orb()
{
    // InitOrb takes writable strings, which a literal is not, hence the array. Being static, it
    // outlives the call.
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    return DoubleNaming::InitOrb(argc, argv, NamesPort());
}

int FreeLoopbackPort()
{
    // Binding to port 0 lets the system choose a free port, and getsockname reads which one. The
    // socket is closed again, so the port is free for the caller but not reserved.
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

QvJobServerDouble::Control_ptr Control()
{
    CORBA::Object_var object = Resolve(DoubleNaming::ControlName(DoubleNaming::DEFAULT_SERVER_NAME));
    return QvJobServerDouble::Control::_narrow(object);
}

QvJobServerDouble::Control_ptr ResetControl()
{
    QvJobServerDouble::Control_var control = Control();
    if (!CORBA::is_nil(control))
        control->reset();
    // _retn gives the reference to the caller, who must release it; otherwise the _var would do so
    // on return.
    return control._retn();
}

// A name that is not registered gives nil, while other CORBA exceptions pass through. Narrowing
// nil gives nil again, so Control's callers can test for it.
CORBA::Object_ptr Resolve(const std::string& service)
{
    CORBA::ORB_var orb = Orb();
    try
    {
        return DoubleNaming::Resolve(orb, service);
    }
    catch (const CosNaming::NamingContext::NotFound&)
    {
        return CORBA::Object::_nil();
    }
}

bool OpenConfiguration(const std::string& folder, int callTimeoutMs)
{
    const std::string file = folder + "/configuration.xml";
    if (!ConfigStore::Initialize(std::wstring(file.begin(), file.end())))
        return false;
    // The name service and the timeout are stored before the ORB is created below, so they are in
    // place by then.
    const std::string names = NameServiceReference();
    ConfigStore::SetStringAttribute("Corba/NameService", std::wstring(names.begin(), names.end()));
    ConfigStore::SetIntAttribute("Corba/CallTimeoutMs", callTimeoutMs);
    return Qv::CorbaOrb::createInstance() != nullptr;
}

bool StopDouble()
{
    return RunScript(QVJOBSERVER_SERVICE_SCRIPT, "stop", Environment("QVJOBSERVER_DIR"));
}

bool StartDouble()
{
    return RunScript(QVJOBSERVER_SERVICE_SCRIPT, "start", Environment("QVJOBSERVER_DIR"));
}

bool StopNames()
{
    return RunScript(OMNINAMES_SERVICE_SCRIPT, "stop", NamesFolder());
}

bool StartNames()
{
    return RunScript(OMNINAMES_SERVICE_SCRIPT, "start", NamesFolder());
}
} // namespace TestJobServer
