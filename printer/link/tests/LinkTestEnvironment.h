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
// A reference to an object on a 127.0.0.1 port nothing listens on, of no
// known interface.
CORBA::Object_ptr DeadObject();
} // namespace LinkTest
