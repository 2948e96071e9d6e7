#pragma once

// How the double, its command-line client and tests reach the private
// naming service: an ORB that listens on 127.0.0.1 only, and names of the
// form {QV_WARE_DEFAULT_CONTEXT, "my_context"}/{service, "Object"}. Plain
// omniORB calls, shared with nothing of the connector.

#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

#include <string>

namespace DoubleNaming
{
// The ORB of this process, its naming service the one on 127.0.0.1:port,
// its own endpoint on 127.0.0.1 and a bound on every outgoing call.
CORBA::ORB_ptr InitOrb(int& argc, char** argv, int namesPort);

CosNaming::Name ServiceName(const std::string& service);

// Binds object under service, creating the context or reusing it and
// replacing an earlier binding of the name. CORBA exceptions pass.
void Bind(CORBA::ORB_ptr orb, const std::string& service, CORBA::Object_ptr object);

// The object bound under service. CORBA exceptions (NotFound included)
// pass.
CORBA::Object_ptr Resolve(CORBA::ORB_ptr orb, const std::string& service);

// The name of the control object of the job server bound under server.
inline std::string ControlName(const std::string& server)
{
    return server + "Control";
}

inline constexpr const char* DEFAULT_SERVER_NAME = "QvJobServer";
} // namespace DoubleNaming
