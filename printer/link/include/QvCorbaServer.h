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

        CORBA::Object_var names;
        try
        {
            names = orb->resolve_initial_references(m_nameServiceId.c_str());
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

        CosNaming::NamingContext_var context = BindContext(root);
        if (CORBA::is_nil(context))
            throw Error("CorbaServer context is not a naming context: service=" + suffix);
        CosNaming::Name objectName = Component(m_service, "Object");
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
    static CosNaming::Name Component(const std::string& id, const char* kind)
    {
        CosNaming::Name name;
        name.length(1);
        name[0].id = id.c_str();
        name[0].kind = kind;
        return name;
    }

    // The context, bound new or the one already bound.
    CosNaming::NamingContext_ptr BindContext(CosNaming::NamingContext_ptr root)
    {
        const CosNaming::Name contextName = Component(m_context, "my_context");
        try
        {
            return root->bind_new_context(contextName);
        }
        catch (const CosNaming::NamingContext::AlreadyBound&)
        {
            CORBA::Object_var bound = root->resolve(contextName);
            return CosNaming::NamingContext::_narrow(bound);
        }
    }

    const std::string m_service;
    const std::string m_nameServiceId;
    const std::string m_context;
};
} // namespace Qv
