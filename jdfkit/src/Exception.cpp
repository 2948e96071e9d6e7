/*
 * Keeps an exception's message as wide text and as UTF-8, converted once.
 */
#include "jdf/Exception.h"

namespace JDF
{

Throwable::Throwable(const WString& message) : m_message(message), m_utf8(message.GetUTF8String())
{
}

} // namespace JDF
