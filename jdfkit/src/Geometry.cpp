/*
 * Converts pairs and triples of real numbers between attribute text and values. Reading splits the
 * text at white space and wants an exact count; the constructors throw a JDFException for anything
 * else, while Read returns none. Writing goes through RealText, so text and values use the same
 * number format.
 */
#include "jdf/JDFTypes.h"

#include "jdf/Exception.h"

#include <cmath>
#include <locale>
#include <optional>
#include <sstream>
#include <vector>

namespace JDF
{

namespace
{
// Exactly count numbers separated by white space; none for other text.
std::optional<std::vector<double>> ReadNumbers(const WString& text, size_t count)
{
    std::istringstream words(text.GetUTF8String());
    std::vector<double> numbers;
    std::string word;
    while (words >> word)
    {
        std::istringstream number(word);
        number.imbue(std::locale::classic());
        double value = 0;
        // The whole word must be consumed: "12.5" passes, "12.5pt" stops at the p and is refused.
        // The classic locale keeps the dot as decimal point whatever the program's locale is.
        if (!(number >> value) || !number.eof() || !std::isfinite(value))
            return std::nullopt;
        numbers.push_back(value);
    }
    if (numbers.size() != count)
        return std::nullopt;
    return numbers;
}

// The same, throwing a JDFException for other text.
std::vector<double> Numbers(const WString& text, size_t count, const wchar_t* kind)
{
    std::optional<std::vector<double>> numbers = ReadNumbers(text, count);
    if (!numbers)
        throw JDFException(WString(L"Invalid ") + kind + L": " + text);
    return std::move(*numbers);
}
} // namespace

WString RealText(double value)
{
    std::wostringstream text;
    text.imbue(std::locale::classic());
    // Fifteen digits keep 0.1 as "0.1"; seventeen would write 0.10000000000000001.
    text.precision(15);
    text << value;
    return WString(text.str());
}

JDFXYPair::JDFXYPair(const WString& text)
{
    const std::vector<double> numbers = Numbers(text, 2, L"XYPair");
    m_x = numbers[0];
    m_y = numbers[1];
}

std::optional<JDFXYPair> JDFXYPair::Read(const WString& text)
{
    const std::optional<std::vector<double>> numbers = ReadNumbers(text, 2);
    if (!numbers)
        return std::nullopt;
    return JDFXYPair((*numbers)[0], (*numbers)[1]);
}

WString JDFXYPair::GetString() const
{
    return WString(RealText(m_x) + L" " + RealText(m_y));
}

JDFShape::JDFShape(const WString& text)
{
    const std::vector<double> numbers = Numbers(text, 3, L"shape");
    m_x = numbers[0];
    m_y = numbers[1];
    m_z = numbers[2];
}

WString JDFShape::GetString() const
{
    return WString(RealText(m_x) + L" " + RealText(m_y) + L" " + RealText(m_z));
}

} // namespace JDF
