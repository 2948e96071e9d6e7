#pragma once

#include <optional>

namespace JDF
{

// The enumerator numbered value of an enumeration that runs from 0 to last;
// none for a number outside it. Stored or sent numbers become enumerators
// only through here: casting one outside the enumeration's range is
// undefined.
template <typename Enum>
std::optional<Enum> EnumFromNumber(int value, Enum last)
{
    if (value < 0 || value > static_cast<int>(last))
        return std::nullopt;
    return static_cast<Enum>(value);
}

} // namespace JDF
