/*
 * Rethrows the exception being handled and catches it again by type to get a wide text, with a
 * fixed text for types it does not know.
 */
#include "ExceptionText.h"

#include "StringUtils.h"
#include "jdf/Exception.h"

#include <exception>

std::wstring CurrentExceptionText()
{
    try
    {
        // With no exception being handled, this would call std::terminate.
        throw;
    }
    catch (const JDF::Throwable& failure)
    {
        return failure.getMessage();
    }
    catch (const std::exception& failure)
    {
        return StringUtils::UniFromUTF8(failure.what());
    }
    catch (const wchar_t* text)
    {
        return text ? text : L"";
    }
    catch (const char* text)
    {
        return text ? StringUtils::UniFromUTF8(text) : L"";
    }
    catch (...)
    {
        return L"unknown exception";
    }
}
