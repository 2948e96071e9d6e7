#include "HttpAnswerStream.h"

#include "StringUtils.h"

#include <wx/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
constexpr size_t MAX_HEAD_BYTES = 16 * 1024;
const char CONTENT_LENGTH[] = "content-length:";

std::string Lowered(std::string text)
{
    StringUtils::lower(&text[0]);
    return text;
}

// Where the head ends (after its empty line), or npos.
size_t HeadEnd(const std::string& bytes)
{
    const size_t crlf = bytes.find("\r\n\r\n");
    const size_t lf = bytes.find("\n\n");
    if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf))
        return crlf + 4;
    return lf == std::string::npos ? lf : lf + 2;
}
} // namespace

CHttpAnswerStream::CHttpAnswerStream(wxSocketBase& socket) : m_socket(socket)
{
}

bool CHttpAnswerStream::ReadHead()
{
    // What has come so far, not all that was asked for, from here on: a
    // read for all of it would wait in the socket without its time-out.
    m_socket.SetFlags(m_socket.GetFlags() & ~wxSOCKET_WAITALL);
    std::string bytes;
    size_t end = std::string::npos;
    char buffer[4096];
    while (end == std::string::npos && bytes.size() <= MAX_HEAD_BYTES && m_socket.WaitForRead())
    {
        const wxUint32 count = m_socket.Read(buffer, sizeof buffer).LastCount();
        if (count == 0)
            break;
        bytes.append(buffer, count);
        end = HeadEnd(bytes);
    }
    if (end == std::string::npos || end > MAX_HEAD_BYTES)
        return false;
    // Kept here rather than pushed back: the socket reads on past pushed
    // back bytes, waiting for more without its time-out.
    m_pending = bytes.substr(end);
    return ParseHead(bytes.substr(0, end));
}

bool CHttpAnswerStream::ParseHead(const std::string& head)
{
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    std::istringstream status(line);
    std::string version;
    if (!(status >> version >> m_nStatus) || Lowered(version).rfind("http/", 0) != 0)
        return false;
    while (std::getline(lines, line))
    {
        const std::string lowered = Lowered(line);
        if (lowered.rfind(CONTENT_LENGTH, 0) != 0)
            continue;
        std::string value = line.substr(sizeof CONTENT_LENGTH - 1);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t\r") + 1);
        if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
            return false;
        m_nLength = std::strtoll(value.c_str(), nullptr, 10);
    }
    return true;
}

size_t CHttpAnswerStream::OnSysRead(void* buffer, size_t size)
{
    if (m_nLength != wxInvalidOffset)
        size = static_cast<size_t>(std::min<wxFileOffset>(static_cast<wxFileOffset>(size), m_nLength - m_nRead));
    if (size == 0)
    {
        m_lasterror = wxSTREAM_EOF;
        return 0;
    }
    if (!m_pending.empty())
    {
        const size_t count = std::min(size, m_pending.size());
        std::memcpy(buffer, m_pending.data(), count);
        m_pending.erase(0, count);
        m_nRead += static_cast<wxFileOffset>(count);
        return count;
    }
    // A server silent for the socket's time-out is given up.
    if (!m_socket.WaitForRead())
    {
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    const wxUint32 count = m_socket.Read(buffer, static_cast<wxUint32>(size)).LastCount();
    m_nRead += count;
    // The toolkit reports an error for every empty read: only an orderly
    // close ends a body, a reset or a failed read does not.
    if (count == 0)
        m_lasterror = m_socket.IsClosed() ? wxSTREAM_EOF : wxSTREAM_READ_ERROR;
    return count;
}
