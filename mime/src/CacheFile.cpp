/*
 * Builds and recognises cache file names and writes the files through POSIX descriptors. A name
 * joins the folder, the clock and a counter taken under a lock; Create then opens it exclusively
 * and returns null if the name is taken, so a caller can try the next one. The stream owns its
 * descriptor until close or destruction, and a failed create, write or close throws with the
 * system's error text.
 */
#include "CacheFile.h"

#include "CacheFileNames.h"
#include "StringUtils.h"
#include "jdf/Exception.h"

#include <wx/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const mode_t CACHE_FILE_MODE = 0640;
const wchar_t* const CACHE_FILE_ENDING = L".pdf";
// Digits of the low 32 bits of the milliseconds and of the counter.
const size_t MILLISECOND_DIGITS = 10;
// The highest 32-bit value, 4294967295, has ten digits and the highest counter value, 60000, has
// five.
const size_t COUNTER_DIGITS = 5;

// Whether text[from, to) is 1 to most decimal digits.
bool AreDigits(const std::wstring& text, size_t from, size_t to, size_t most)
{
    // The first test also keeps the unsigned subtraction from wrapping. An empty range is refused,
    // so "_5.pdf" is no cache file name.
    if (to <= from || to - from > most)
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to),
                       [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// The error number comes in as an argument, so building the text cannot change it first.
JDF::Exception FileFailure(const wchar_t* what, const std::wstring& fileName, int error)
{
    return JDF::Exception(JDF::WString(what) + fileName + L": " + JDF::WString(std::strerror(error)));
}
} // namespace

CCacheFileCounter& CCacheFileCounter::Process()
{
    static CCacheFileCounter counter;
    return counter;
}

int CCacheFileCounter::Next()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The wrap is tested before the value is handed out: 60000 is still returned and leaves 60001,
    // and the next call starts again at 0.
    if (m_value > MAX_VALUE)
        m_value = 0;
    return m_value++;
}

std::wstring CacheFileNames::Folder(const std::wstring& folder)
{
    return !folder.empty() && folder.back() == L'/' ? folder : folder + L"/";
}

bool CacheFileNames::IsCacheFileName(const std::wstring& name)
{
    const std::wstring ending = CACHE_FILE_ENDING;
    if (name.size() <= ending.size() || name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
        return false;
    const size_t end = name.size() - ending.size();
    // For "4294967295_60000.pdf" the separator is at 10 and the end at 16. A second underscore
    // would fall into the counter's range and fail as a non-digit. Only the form counts, so
    // "1_99999.pdf" passes too.
    const size_t separator = name.find(L'_');
    return separator != std::wstring::npos && AreDigits(name, 0, separator, MILLISECOND_DIGITS) &&
           AreDigits(name, separator + 1, end, COUNTER_DIGITS);
}

std::wstring MakeCacheFileName(const std::wstring& folder, CCacheFileCounter& counter)
{
    // The low 32 bits repeat after about 49.7 days, so a name can come up again; the exclusive
    // open in Create catches that.
    const auto milliseconds = static_cast<std::uint32_t>(wxGetLocalTimeMillis().GetValue());
    return folder + std::to_wstring(milliseconds) + L"_" + std::to_wstring(counter.Next()) + CACHE_FILE_ENDING;
}

bool CacheFileNames::IsRootFolder(const std::wstring& folder)
{
    // Holds for an empty text as well as for slashes alone, without asking the file system.
    if (folder.find_first_not_of(L'/') == std::wstring::npos)
        return true;
    char resolved[PATH_MAX];
    // Resolves links and ".." steps. It fails for a folder that does not exist, which then counts
    // as not the root.
    if (!realpath(StringUtils::UTF8FromUni(folder).c_str(), resolved))
        return false;
    return std::strcmp(resolved, "/") == 0;
}

std::unique_ptr<CCacheFileOutputStream> CCacheFileOutputStream::Create(const std::wstring& fileName)
{
    const std::string path = StringUtils::UTF8FromUni(fileName);
    // O_EXCL makes the check for an existing file and the creation one step, so two writers cannot
    // both get the name. O_CLOEXEC keeps the descriptor out of programs the process starts.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, CACHE_FILE_MODE);
    if (descriptor < 0)
    {
        if (errno == EEXIST)
            return nullptr;
        throw FileFailure(L"Cannot create ", fileName, errno);
    }
    // The mode holds whatever the process's umask is.
    if (::fchmod(descriptor, CACHE_FILE_MODE) != 0)
    {
        // Saved first, since close and unlink may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        ::unlink(path.c_str());
        throw FileFailure(L"Cannot set the mode of ", fileName, error);
    }
    return std::unique_ptr<CCacheFileOutputStream>(new CCacheFileOutputStream(fileName, descriptor));
}

CCacheFileOutputStream::CCacheFileOutputStream(const std::wstring& fileName, int descriptor)
    : m_fileName(fileName), m_descriptor(descriptor)
{
}

CCacheFileOutputStream::~CCacheFileOutputStream()
{
    // A destructor must not throw, so a failure here goes unreported; call close first to learn of
    // it.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void CCacheFileOutputStream::write(const char* buffer, int length)
{
    if (m_descriptor < 0)
        throw JDF::Exception(L"Writing to a closed file: " + m_fileName);
    size_t left = length > 0 ? static_cast<size_t>(length) : 0;
    while (left > 0)
    {
        // The system may take fewer bytes than asked: of 10000 it may write 4096, and the loop
        // goes on with the other 5904. A call interrupted by a signal is repeated.
        const ssize_t written = ::write(m_descriptor, buffer, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            throw FileFailure(L"Cannot write ", m_fileName, errno);
        }
        buffer += written;
        left -= static_cast<size_t>(written);
    }
}

void CCacheFileOutputStream::close()
{
    if (m_descriptor < 0)
        return;
    const int result = ::close(m_descriptor);
    // Cleared before the result is looked at, so neither a second close nor the destructor closes
    // a number that may by then belong to another file.
    m_descriptor = -1;
    if (result != 0)
        throw FileFailure(L"Cannot close ", m_fileName, errno);
}
