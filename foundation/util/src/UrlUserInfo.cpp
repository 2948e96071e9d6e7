/*
 * Cuts the user information out of URLs, in a whole text or in one that arrives in pieces. The
 * filter joins pieces in m_held up to a character that no URL part crosses, and runs the
 * whole-text function on that stretch. Finish has to be called at the end, or the last stretch is
 * never handed on.
 */
#include "UrlUserInfo.h"

#include <cctype>
#include <cstring>
#include <utility>

namespace
{
bool IsSchemeCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool EndsAuthority(char c)
{
    // strchr also finds the terminating NUL, so a NUL character ends the authority as well.
    return std::strchr("/?#\"'<> \t\r\n", c) != nullptr;
}
} // namespace

std::string WithoutUrlUserInfo(const std::string& text)
{
    std::string result;
    size_t copied = 0;
    for (size_t mark = text.find("://"); mark != std::string::npos; mark = text.find("://", mark + 3))
    {
        size_t scheme = mark;
        // Stops at copied, so the scan does not run back into text already dealt with.
        while (scheme > copied && IsSchemeCharacter(text[scheme - 1]))
            --scheme;
        if (scheme == mark || !std::isalpha(static_cast<unsigned char>(text[scheme])))
            continue;
        const size_t authority = mark + 3;
        size_t end = authority;
        while (end < text.size() && !EndsAuthority(text[end]))
            ++end;
        const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        if (at == std::string::npos || at < authority || end == authority)
            continue;
        result.append(text, copied, authority - copied);
        copied = at + 1;
        mark = at - 2; // the next search starts after the "@"
    }
    if (copied == 0)
        return text;
    result.append(text, copied, std::string::npos);
    return result;
}

CUrlUserInfoFilter::CUrlUserInfoFilter(std::function<bool(std::string_view)> write) : m_write(std::move(write))
{
}

bool CUrlUserInfoFilter::Write(std::string_view piece)
{
    // Neither a scheme nor an authority goes on past these: the text up to
    // the last of them reads alone as it reads in the whole.
    const size_t last = piece.find_last_of(" \t\r\n\"'<>");
    if (last == std::string_view::npos)
    {
        m_held.append(piece);
        return true;
    }
    m_held.append(piece.substr(0, last + 1));
    const bool written = m_write(WithoutUrlUserInfo(m_held));
    m_held.assign(piece.substr(last + 1));
    return written;
}

bool CUrlUserInfoFilter::Finish()
{
    const bool written = m_held.empty() || m_write(WithoutUrlUserInfo(m_held));
    m_held.clear();
    return written;
}
