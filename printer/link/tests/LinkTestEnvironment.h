#pragma once

// The printer link tests run with the process configuration opened on a
// file of their own, naming the private naming service, and the process
// ORB made from it.

#include <omniORB4/CORBA.h>

#include <string>

namespace LinkTest
{
// The process ORB.
CORBA::ORB_ptr Orb();
// A port on 127.0.0.1 that nothing listens on.
int ClosedLoopbackPort();
// A reference to an object at that port, of no known interface.
CORBA::Object_ptr DeadObject();
} // namespace LinkTest
