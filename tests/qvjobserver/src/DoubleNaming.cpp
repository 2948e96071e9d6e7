/*
 * Connects the double and its clients through the naming service on the local host. InitOrb points
 * an ORB at that service, Bind publishes an object under a context shared by all services, and
 * Resolve finds it again. Bind and ServiceName must use the same ids and kinds, or a bound object
 * is not found.
 */
#include "DoubleNaming.h"

#include "QvWare.h"

namespace DoubleNaming
{
namespace
{
CosNaming::NamingContext_ptr RootContext(CORBA::ORB_ptr orb)
{
    CORBA::Object_var names = orb->resolve_initial_references(QV_WARE_DEFAULT_NAME_SERVICE);
    // _narrow gives nil for an object of another type. The caller owns the reference returned.
    CosNaming::NamingContext_var root = CosNaming::NamingContext::_narrow(names);
    if (CORBA::is_nil(root))
        throw CORBA::OBJECT_NOT_EXIST();
    return root._retn();
}

CosNaming::Name Component(const char* id, const char* kind)
{
    CosNaming::Name name;
    name.length(1);
    name[0].id = id;
    name[0].kind = kind;
    return name;
}
} // namespace

CORBA::ORB_ptr InitOrb(int& argc, char** argv, int namesPort)
{
    const std::string names = "NameService=corbaname::127.0.0.1:" + std::to_string(namesPort);
    // The endpoint names no port, so the ORB picks a free one. The timeout is in milliseconds, so
    // a call gives up after 5 seconds. The null pair ends the list.
    const char* options[][2] = {{"InitRef", names.c_str()},
                                {"endPoint", "giop:tcp:127.0.0.1:"},
                                {"clientCallTimeOutPeriod", "5000"},
                                {nullptr, nullptr}};
    return CORBA::ORB_init(argc, argv, "omniORB4", options);
}

CosNaming::Name ServiceName(const std::string& service)
{
    CosNaming::Name name;
    name.length(2);
    name[0].id = QV_WARE_DEFAULT_CONTEXT;
    name[0].kind = "my_context";
    name[1].id = service.c_str();
    name[1].kind = "Object";
    return name;
}

void Bind(CORBA::ORB_ptr orb, const std::string& service, CORBA::Object_ptr object)
{
    CosNaming::NamingContext_var root = RootContext(orb);
    const CosNaming::Name contextName = Component(QV_WARE_DEFAULT_CONTEXT, "my_context");
    CosNaming::NamingContext_var context;
    try
    {
        // Creating first and falling back on AlreadyBound works whether or not the context exists.
        // The narrow is nil if the name belongs to something other than a context.
        context = root->bind_new_context(contextName);
    }
    catch (const CosNaming::NamingContext::AlreadyBound&)
    {
        CORBA::Object_var bound = root->resolve(contextName);
        context = CosNaming::NamingContext::_narrow(bound);
        if (CORBA::is_nil(context))
            throw CORBA::BAD_PARAM();
    }
    // rebind replaces a reference left under the name, where bind would fail with AlreadyBound.
    context->rebind(Component(service.c_str(), "Object"), object);
}

CORBA::Object_ptr Resolve(CORBA::ORB_ptr orb, const std::string& service)
{
    CosNaming::NamingContext_var root = RootContext(orb);
    return root->resolve(ServiceName(service));
}
} // namespace DoubleNaming
