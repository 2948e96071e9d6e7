#pragma once

// The failure of a CORBA lookup or registration (QvCorbaClient.h,
// QvCorbaServer.h), with its message.

#include <omniORB4/CORBA.h>

#include <exception>
#include <string>

namespace Qv
{
class Error : public std::exception
{
public:
    explicit Error(std::string message) : m_message(std::move(message)) {}
    ~Error() override = default;
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// The end of every failure text that names a service: the service name
// and the context name, each in double quotes, as "S", context="C".
std::string ServiceSuffix(const std::string& service, const std::string& context);

// Called inside a catch handler: prefix followed by what the exception
// being handled is (a CORBA system exception with its name and minor code,
// another CORBA exception, the ORB's fatal exception, a standard exception
// with its quoted text) and " : service=" with the suffix. Empty for an
// exception of any other kind.
std::string NarrowFailureText(const std::string& prefix, const std::string& suffix);

// The ORB's text of a system exception's minor code (its number in hex
// when the ORB has none).
std::string MinorCodeText(const CORBA::SystemException& error);
} // namespace Qv
