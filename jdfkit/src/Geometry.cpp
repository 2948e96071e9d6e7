#include "jdf/JDFTypes.h"

#include "jdf/Exception.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <vector>

namespace JDF
{

namespace
{
// Exactly count numbers separated by white space.
std::vector<double> Numbers(const WString& text, size_t count, const wchar_t* kind)
{
    std::istringstream words(text.GetUTF8String());
    std::vector<double> numbers;
    std::string word;
    while (words >> word)
    {
        std::istringstream number(word);
        number.imbue(std::locale::classic());
        double value = 0;
        if (!(number >> value) || !number.eof() || !std::isfinite(value))
            throw JDFException(WString(L"Invalid ") + kind + L": " + text);
        numbers.push_back(value);
    }
    if (numbers.size() != count)
        throw JDFException(WString(L"Invalid ") + kind + L": " + text);
    return numbers;
}

// The shortest text that reads back as the value ("595", "210.3").
std::wstring NumberText(double value)
{
    std::wostringstream text;
    text.imbue(std::locale::classic());
    text.precision(15);
    text << value;
    return text.str();
}
} // namespace

JDFXYPair::JDFXYPair(const WString& text)
{
    const std::vector<double> numbers = Numbers(text, 2, L"XYPair");
    m_x = numbers[0];
    m_y = numbers[1];
}

WString JDFXYPair::GetString() const
{
    return WString(NumberText(m_x) + L" " + NumberText(m_y));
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
    return WString(NumberText(m_x) + L" " + NumberText(m_y) + L" " + NumberText(m_z));
}

} // namespace JDF
