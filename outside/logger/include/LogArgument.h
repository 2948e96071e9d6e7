#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// One argument of a log call, captured by kind so that the formatter can
// print it whatever conversion the format names. Only the kinds below can be
// passed to a log call: anything else fails to compile.
class LogArgument
{
public:
    enum Kind { KIND_SIGNED, KIND_UNSIGNED, KIND_FLOAT, KIND_WIDE_TEXT, KIND_NARROW_TEXT, KIND_POINTER };

    template <typename T, typename std::enable_if<std::is_integral<T>::value && std::is_signed<T>::value &&
                                                      !std::is_same<T, char>::value && !std::is_same<T, wchar_t>::value,
                                                  int>::type = 0>
    LogArgument(T value) : m_kind(KIND_SIGNED), m_size(sizeof(T)), m_signed(value)
    {
    }

    template <typename T, typename std::enable_if<std::is_integral<T>::value && std::is_unsigned<T>::value &&
                                                      !std::is_same<T, bool>::value,
                                                  int>::type = 0>
    LogArgument(T value) : m_kind(KIND_UNSIGNED), m_size(sizeof(T)), m_unsigned(value)
    {
    }

    LogArgument(bool value) : m_kind(KIND_SIGNED), m_signed(value ? 1 : 0) {}
    LogArgument(char value) : m_kind(KIND_SIGNED), m_size(1), m_signed(static_cast<unsigned char>(value)) {}
    LogArgument(wchar_t value) : m_kind(KIND_SIGNED), m_signed(static_cast<int64_t>(value)) {}
    LogArgument(double value) : m_kind(KIND_FLOAT), m_float(value) {}
    LogArgument(float value) : m_kind(KIND_FLOAT), m_float(value) {}
    LogArgument(long double value) : m_kind(KIND_FLOAT), m_float(static_cast<double>(value)) {}

    template <typename T,
              typename std::enable_if<std::is_enum<T>::value, int>::type = 0>
    LogArgument(T value) : LogArgument(static_cast<typename std::underlying_type<T>::type>(value))
    {
    }

    LogArgument(const wchar_t* text) : m_kind(KIND_WIDE_TEXT), m_wide(text ? text : L"") {}
    LogArgument(wchar_t* text) : LogArgument(static_cast<const wchar_t*>(text)) {}
    LogArgument(const std::wstring& text) : m_kind(KIND_WIDE_TEXT), m_wide(text) {}
    LogArgument(std::wstring_view text) : m_kind(KIND_WIDE_TEXT), m_wide(text) {}
    LogArgument(const char* text) : m_kind(KIND_NARROW_TEXT), m_narrow(text ? text : "") {}
    LogArgument(char* text) : LogArgument(static_cast<const char*>(text)) {}
    LogArgument(const std::string& text) : m_kind(KIND_NARROW_TEXT), m_narrow(text) {}
    LogArgument(std::string_view text) : m_kind(KIND_NARROW_TEXT), m_narrow(text) {}

    // Any other object pointer prints as an address.
    template <typename T,
              typename std::enable_if<!std::is_same<typename std::remove_cv<T>::type, char>::value &&
                                          !std::is_same<typename std::remove_cv<T>::type, wchar_t>::value,
                                      int>::type = 0>
    LogArgument(T* pointer) : m_kind(KIND_POINTER), m_pointer(static_cast<const volatile void*>(pointer))
    {
    }
    LogArgument(std::nullptr_t) : m_kind(KIND_POINTER), m_pointer(nullptr) {}

    Kind GetKind() const { return m_kind; }
    // Size in bytes of the integer that was passed.
    size_t GetSize() const { return m_size; }
    int64_t GetSigned() const { return m_signed; }
    uint64_t GetUnsigned() const { return m_unsigned; }
    double GetFloat() const { return m_float; }
    std::wstring_view GetWide() const { return m_wide; }
    std::string_view GetNarrow() const { return m_narrow; }
    const volatile void* GetPointer() const { return m_pointer; }

private:
    Kind m_kind;
    size_t m_size = sizeof(int64_t);
    int64_t m_signed = 0;
    uint64_t m_unsigned = 0;
    double m_float = 0.0;
    std::wstring_view m_wide;
    std::string_view m_narrow;
    const volatile void* m_pointer = nullptr;
};

// Formats a printf-style wide format with captured arguments. Every
// conversion takes the next argument and prints it by its own kind: "%s"
// and "%ls" print wide and narrow (UTF-8) texts alike, "%d" of a text prints
// the text. Missing arguments print as "(missing)"; surplus ones are ignored.
std::wstring FormatLogText(const wchar_t* format, const LogArgument* arguments, size_t count);
