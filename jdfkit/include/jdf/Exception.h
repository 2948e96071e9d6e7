#pragma once

#include "jdf/WString.h"

#include <exception>
#include <string>

namespace JDF
{

// Root of everything the JDF library throws: a message text.
class Throwable : public std::exception
{
public:
    explicit Throwable(const WString& message);
    ~Throwable() override = default;

    const WString& getMessage() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    WString m_message;
    std::string m_utf8;
};

class Exception : public Throwable
{
public:
    using Throwable::Throwable;
};

// Misuse of a document or element (a null element, a wrong element class).
class JDFException : public Exception
{
public:
    using Exception::Exception;
};

} // namespace JDF
