#pragma once

// For tests that name the CTest fixtures "omninames" and "qvjobserver":
// the private naming service of the test run, the job-server double bound
// in it as "QvJobServer", and stopping or starting either for tests of a
// service that goes away. Link the target testjobserver.

#include "QvJobServerControl.hh"

#include <string>

namespace TestJobServer
{
// The naming service's folder and port (0 when the fixture did not run).
std::string NamesFolder();
int NamesPort();
// "corbaname::127.0.0.1:PORT", the "Corba/NameService" text for it.
std::string NameServiceReference();

// The process ORB: created with the naming service and a 127.0.0.1
// endpoint unless this process made it before.
CORBA::ORB_ptr Orb();

// A port on 127.0.0.1 that nothing listens on.
int FreeLoopbackPort();

// The double's control, and the control after reset().
QvJobServerDouble::Control_ptr Control();
QvJobServerDouble::Control_ptr ResetControl();

// The object bound under a service name in the naming service; nil when
// no such name is bound.
CORBA::Object_ptr Resolve(const std::string& service);

// Opens the process configuration on folder/configuration.xml with
// "Corba/NameService" naming the private naming service and
// "Corba/CallTimeoutMs" callTimeoutMs, and makes the process ORB from it
// (Qv::CorbaOrb); true when both are there.
bool OpenConfiguration(const std::string& folder, int callTimeoutMs = 2000);

// Stop the double or the naming service and start them again (the naming
// service with the data and port it had).
bool StopDouble();
bool StartDouble();
bool StopNames();
bool StartNames();
} // namespace TestJobServer
