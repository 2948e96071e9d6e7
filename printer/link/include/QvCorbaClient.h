#pragma once

// Finds a service object in the naming service of the process ORB
// (Qv::CorbaOrb) under {context, "my_context"}/{service, "Object"} and
// narrows it to the IDL interface T. One client serves one lookup; nothing
// is retried: every failure is an exception for the caller.

#include "QvCorbaOrb.h"
#include "QvError.h"

#include <omniORB4/Naming.hh>

#include <string>

namespace Qv
{
template <typename T>
class CorbaClient
{
public:
    // The object is known to the naming service but cannot be reached yet.
    class TransientError : public Error
    {
    public:
        using Error::Error;
    };

    CorbaClient(std::string service, std::string nameServiceId, std::string context)
        : m_service(std::move(service)), m_nameServiceId(std::move(nameServiceId)), m_context(std::move(context))
    {
    }

    // A new reference, never nil. Throws Error or TransientError.
    typename T::_ptr_type getReference()
    {
        const std::string suffix = ServiceSuffix(m_service, m_context);
        CORBA::Object_var names;
        try
        {
            CorbaOrb* holder = CorbaOrb::getInstance();
            if (holder == nullptr || CORBA::is_nil(holder->getOrb()))
                throw Error("no ORB");
            names = holder->getOrb()->resolve_initial_references(m_nameServiceId.c_str());
        }
        catch (...)
        {
            throw Error("CorbaClient resolve_initial_references() failed");
        }
        if (CORBA::is_nil(names))
            throw Error("CorbaClient name service object is null");

        CosNaming::NamingContext_var root;
        try
        {
            root = CosNaming::NamingContext::_narrow(names);
        }
        catch (...)
        {
            std::string text = NarrowFailureText("CorbaServer root naming context narrow() failed", suffix);
            if (text.empty())
                text = "CorbaClient root naming context narrow() failed: service=" + suffix;
            throw Error(text);
        }
        if (CORBA::is_nil(root))
            throw Error("CorbaClient root naming context narrow() failed");

        CosNaming::Name name;
        name.length(2);
        name[0].id = m_context.c_str();
        name[0].kind = "my_context";
        name[1].id = m_service.c_str();
        name[1].kind = "Object";
        CORBA::Object_var object;
        try
        {
            object = root->resolve(name);
        }
        catch (...)
        {
            throw Error("CorbaClient name resolution failed: service=" + suffix);
        }
        if (CORBA::is_nil(object))
            throw Error("CorbaClient name resolution failed (nil): service=" + suffix);

        typename T::_var_type narrowed;
        try
        {
            narrowed = T::_narrow(object);
            if (CORBA::is_nil(narrowed))
                throw Error("CorbaClient object reference narrow() failed");
        }
        catch (const CORBA::TRANSIENT&)
        {
            throw TransientError("CorbaClient not yet ready, try again");
        }
        catch (...)
        {
            const std::string text = NarrowFailureText("CorbaClient narrow() failed", suffix);
            if (text.empty())
                throw;
            throw Error(text);
        }
        return T::_duplicate(narrowed);
    }

private:
    const std::string m_service;
    const std::string m_nameServiceId;
    const std::string m_context;
};
} // namespace Qv
