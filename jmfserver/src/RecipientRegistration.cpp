#include "RecipientRegistration.h"

#include "ConfigStore.h"

#include <cstdint>

namespace
{
const char REGISTER_PREFIX[] = "Register";
const wchar_t QUERY_ID_SEPARATOR[] = L"_QueryID:";
const wchar_t DEFAULT_KEY[] = L"r7Kq#X2m!Tz9@Lp4$Vd8&Wb";
} // namespace

bool RecipientRegistration::IsRegistration(const std::string& body)
{
    return body.compare(0, sizeof(REGISTER_PREFIX) - 1, REGISTER_PREFIX) == 0;
}

std::wstring RecipientRegistration::Scramble(const std::wstring& text, const std::wstring& key)
{
    std::wstring result = text;
    const uint16_t length = static_cast<uint16_t>(text.size());
    const uint16_t keyLength = static_cast<uint16_t>(key.size());
    if (keyLength == 0)
        return result;
    uint16_t k = 0;
    for (uint16_t i = 0; i < length; ++i)
    {
        result[i] = static_cast<wchar_t>(text[i] ^ key[k]);
        if (++k == keyLength)
            k = 0;
    }
    return result;
}

bool RecipientRegistration::Parse(const std::wstring& body, const std::wstring& key, std::wstring& url,
                                  std::wstring& queryId)
{
    const std::wstring prefix(REGISTER_PREFIX, REGISTER_PREFIX + sizeof(REGISTER_PREFIX) - 1);
    if (body.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::wstring plain = Scramble(body.substr(prefix.size()), key);
    const size_t separator = plain.find(QUERY_ID_SEPARATOR);
    if (separator == std::wstring::npos)
        return false;
    url = plain.substr(0, separator);
    queryId = plain.substr(separator + (sizeof(QUERY_ID_SEPARATOR) / sizeof(wchar_t) - 1));
    return true;
}

std::wstring RecipientRegistration::Key()
{
    const std::wstring key = ConfigStore::GetStdStringAttribute("Listener/RegistrationKey");
    return key.empty() ? DEFAULT_KEY : key;
}
