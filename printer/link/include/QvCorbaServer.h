#pragma once

// Creates a servant of type T (new T()), activates it in the root POA of
// the process ORB (Qv::CorbaOrb) and binds it in the naming service under
// {context, "my_context"}/{service, "Object"}: the context is created or
// reused, the name bound or rebound (the newest registration wins). One
// server object serves one registration.

#include "QvCorbaOrb.h"
#include "QvError.h"

#include <omniORB4/Naming.hh>

#include <string>

namespace Qv
{
// {service, "Object"}, the name of a service object in its context.
inline CosNaming::Name ObjectName(const std::string& service)
{
    CosNaming::Name name;
    name.length(1);
    name[0].id = service.c_str();
    name[0].kind = "Object";
    return name;
}

// The context {context, "my_context"} of the naming service the ORB knows
// as nameServiceId, bound new or the one already bound; suffix ends the
// failure texts. Throws Error; other CORBA exceptions pass to the caller.
inline CosNaming::NamingContext_ptr ServiceContext(CORBA::ORB_ptr orb, const std::string& nameServiceId,
                                                   const std::string& context, const std::string& suffix)
{
    CORBA::Object_var names;
    try
    {
        names = orb->resolve_initial_references(nameServiceId.c_str());
    }
    catch (...)
    {
        throw Error("CorbaServer resolve_initial_references() failed: service=" + suffix);
    }
    if (CORBA::is_nil(names))
        throw Error("CorbaServer name service object is null: service=" + suffix);

    CosNaming::NamingContext_var root;
    try
    {
        root = CosNaming::NamingContext::_narrow(names);
    }
    catch (const CORBA::COMM_FAILURE&)
    {
        throw Error("CorbaServer root naming context narrow() failed due to COMM_FAILURE: service=" + suffix);
    }
    catch (...)
    {
        std::string text = NarrowFailureText("CorbaServer root naming context narrow() failed", suffix);
        if (text.empty())
            text = "CorbaServer root naming context narrow() failed: service=" + suffix;
        throw Error(text);
    }
    if (CORBA::is_nil(root))
        throw Error("CorbaServer root naming context narrow() failed");

    CosNaming::Name contextName;
    contextName.length(1);
    contextName[0].id = context.c_str();
    contextName[0].kind = "my_context";
    CosNaming::NamingContext_var bound;
    try
    {
        bound = root->bind_new_context(contextName);
    }
    catch (const CosNaming::NamingContext::AlreadyBound&)
    {
        CORBA::Object_var found = root->resolve(contextName);
        bound = CosNaming::NamingContext::_narrow(found);
    }
    if (CORBA::is_nil(bound))
        throw Error("CorbaServer context is not a naming context: service=" + suffix);
    return bound._retn();
}

// Binds reference under {context, "my_context"}/{service, "Object"} unless
// some object is bound there already, which is left as it is: true when
// this call bound it. Throws as ServiceContext.
inline bool BindUnlessBound(CORBA::ORB_ptr orb, const std::string& nameServiceId, const std::string& context,
                            const std::string& service, CORBA::Object_ptr reference)
{
    CosNaming::NamingContext_var bound = ServiceContext(orb, nameServiceId, context, ServiceSuffix(service, context));
    try
    {
        bound->bind(ObjectName(service), reference);
        return true;
    }
    catch (const CosNaming::NamingContext::AlreadyBound&)
    {
        return false;
    }
}

template <typename T>
class CorbaServer
{
public:
    CorbaServer(std::string service, std::string nameServiceId, std::string context)
        : m_service(std::move(service)), m_nameServiceId(std::move(nameServiceId)), m_context(std::move(context))
    {
    }

    // The registered servant, which the root POA keeps alive. Throws Error;
    // other CORBA exceptions of the binding pass to the caller.
    T* registerServer()
    {
        const std::string suffix = ServiceSuffix(m_service, m_context);
        CorbaOrb* holder = CorbaOrb::getInstance();
        if (holder == nullptr || CORBA::is_nil(holder->getOrb()))
            throw Error("CorbaServer no ORB: service=" + suffix);
        CORBA::ORB_ptr orb = holder->getOrb();

        CORBA::Object_var poaObject = orb->resolve_initial_references("RootPOA");
        PortableServer::POA_var poa = PortableServer::POA::_narrow(poaObject);
        if (CORBA::is_nil(poa))
            throw Error("POA could not be created");

        // The POA keeps a share of its own; this one goes at the end, also
        // when a step below fails.
        PortableServer::Servant_var<T> servant = new T();
        PortableServer::ObjectId_var id = poa->activate_object(servant);
        CORBA::Object_var reference = poa->id_to_reference(id);

        CosNaming::NamingContext_var context = ServiceContext(orb, m_nameServiceId, m_context, suffix);
        const CosNaming::Name objectName = ObjectName(m_service);
        try
        {
            context->bind(objectName, reference);
        }
        catch (const CosNaming::NamingContext::AlreadyBound&)
        {
            context->rebind(objectName, reference);
        }

        PortableServer::POAManager_var manager = poa->the_POAManager();
        manager->activate();
        return servant.in();
    }

private:
    const std::string m_service;
    const std::string m_nameServiceId;
    const std::string m_context;
};
} // namespace Qv
