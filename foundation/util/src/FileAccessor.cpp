/*
 * Opens a C stream by path and mode and passes whole strings through it, turning wide paths and
 * modes into UTF-8 first. The constructors only store both; Open makes the stream that the read
 * and write calls test for.
 */
#include "FileAccessor.h"

#include "StringUtils.h"

namespace
{
constexpr size_t READ_PIECE = 4096;
}

CFileAccessor::CFileAccessor(const std::string& path, const std::string& mode) : m_path(path), m_mode(mode) {}

CFileAccessor::CFileAccessor(const std::wstring& path, const std::wstring& mode)
    : m_path(StringUtils::UTF8FromUni(path)), m_mode(StringUtils::UTF8FromUni(mode))
{
}

CFileAccessor::~CFileAccessor()
{
    if (m_stream)
        std::fclose(m_stream);
}

bool CFileAccessor::Open()
{
    m_stream = fopen64(m_path.c_str(), m_mode.c_str());
    return m_stream != nullptr;
}

bool CFileAccessor::ReadContents(std::string& contents)
{
    if (!m_stream)
        return false;
    contents.clear();
    char piece[READ_PIECE];
    size_t count = 0;
    while ((count = std::fread(piece, 1, sizeof piece, m_stream)) > 0)
        contents.append(piece, count);
    return true;
}

bool CFileAccessor::WriteContents(std::string& text)
{
    if (!m_stream || text.empty())
        return false;
    // Written as one item of the full size, so a result of 1 means that the whole text was taken.
    return std::fwrite(text.data(), text.size(), 1, m_stream) == 1;
}

// True when at least one text was written; an empty one counts as not written and does not stop
// the rest.
bool CFileAccessor::WriteContents(std::vector<std::string>& texts)
{
    bool result = false;
    for (std::string& text : texts)
    {
        if (WriteContents(text))
            result = true;
    }
    return result;
}
