/*
 * Hands out file names for one job folder and remembers which path belongs to which URL. Start
 * must come first for each job; Claim then records the paths already in use, FreeName proposes an
 * unused path, and Give records the choice. FreeName itself reserves nothing, so two calls without
 * a Give between them can return the same path.
 */
#include "LocalFileNames.h"

#include "StringUtils.h"
#include "TransferUrl.h"

#include <sys/stat.h>

namespace
{
// Bytes a name may have: a file system's 255, less what a partial file of
// the downloaders and a number add.
constexpr size_t NAME_BYTES = 232;

std::wstring Replaced(std::wstring text)
{
    for (wchar_t& c : text)
        if (c == L' ' || c == L'?' || c == L'*' || c == L'&' || c == L'$' || c == L'"')
            c = L'_';
    return text;
}

size_t Utf8Size(const std::wstring& text) { return StringUtils::UTF8FromUni(text).size(); }

bool Exists(const std::wstring& path)
{
    struct stat status{};
    // lstat does not follow links, so a link whose target is gone still counts as taken.
    return lstat(StringUtils::UTF8FromUni(path).c_str(), &status) == 0;
}
} // namespace

void CLocalFileNames::Start(const std::wstring& folder)
{
    m_folder = folder;
    m_pathOfUrl.clear();
    m_taken.clear();
}

void CLocalFileNames::Claim(const std::wstring& path, const std::wstring& url)
{
    if (path.empty())
        return;
    m_taken.insert(path);
    // emplace keeps the first path when several rows name the same URL; Give overwrites it.
    if (!url.empty() && Holds(path))
        m_pathOfUrl.emplace(url, path);
}

std::wstring CLocalFileNames::PathOf(const std::wstring& url) const
{
    const auto found = m_pathOfUrl.find(url);
    return found == m_pathOfUrl.end() ? std::wstring() : found->second;
}

void CLocalFileNames::Give(const std::wstring& url, const std::wstring& path)
{
    m_pathOfUrl[url] = path;
    m_taken.insert(path);
}

std::wstring CLocalFileNames::FreeName(const std::wstring& folder, const std::wstring& fileName) const
{
    const std::wstring base = TransferUrl::SafeBaseName(fileName);
    // The base name "a.b.pdf" splits into "a.b" and ".pdf"; when that path is taken, the next try
    // is "a.b[1].pdf".
    const size_t dot = base.rfind(L'.');
    std::wstring stem = Replaced(base.substr(0, dot));
    std::wstring extension = dot == std::wstring::npos ? std::wstring() : L"." + Replaced(base.substr(dot + 1));
    if (stem.empty())
        stem = L"file";
    // Sizes are in UTF-8 bytes, as one character can take several; the stem gives way first so
    // that the extension survives where it can.
    while (stem.size() > 1 && Utf8Size(stem + extension) > NAME_BYTES)
        stem.pop_back();
    while (extension.size() > 1 && Utf8Size(stem + extension) > NAME_BYTES)
        extension.pop_back();
    std::wstring prefix = folder;
    while (!prefix.empty() && prefix.back() == L'/')
        prefix.pop_back();
    prefix += L"/";
    std::wstring path = prefix + stem + extension;
    for (int number = 1; Taken(path); ++number)
        path = prefix + stem + L"[" + std::to_wstring(number) + L"]" + extension;
    return path;
}

bool CLocalFileNames::Holds(const std::wstring& path) const
{
    return !m_folder.empty() && path.size() > m_folder.size() && path.compare(0, m_folder.size(), m_folder) == 0 &&
           path.find(L'/', m_folder.size()) == std::wstring::npos;
}

bool CLocalFileNames::Taken(const std::wstring& path) const
{
    return m_taken.count(path) != 0 || Exists(path);
}
