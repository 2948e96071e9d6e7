/*
 * Common ground of the downloaders: the default folder, the copy from a stream to a file, and the
 * opening of local sources. Read copies any input stream into a partial file and commits it only
 * when size limit, stream state and expected length all agree. OpenLocalSource hands out a
 * descriptor only for regular files below the configured source roots, checking the path both
 * before and after the open.
 */
#include "FileDownLoader.h"

#include "ConfigStore.h"
#include "Logger.h"
#include "PartialFile.h"
#include "StringUtils.h"
#include "TransferStop.h"

#include <wx/stream.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t COPY_BUFFER_BYTES = 256 * 1024;
// A download may hold what only the connector should read.
constexpr mode_t DOWNLOAD_FILE_MODE = 0640;

// The folder's real path followed by "/", or empty when it does not exist.
std::string RealFolder(const std::wstring& folder)
{
    char resolved[PATH_MAX];
    if (folder.empty() || !realpath(StringUtils::UTF8FromUni(folder).c_str(), resolved))
        return std::string();
    std::string path = resolved;
    // The closing slash makes the prefix test exact: root /data/in becomes /data/in/, which
    // matches /data/in/a.pdf but not /data/input/a.pdf.
    return path.back() == '/' ? path : path + "/";
}

// The path the open descriptor's file has, links resolved.
std::string RealPathOf(int descriptor)
{
    char resolved[PATH_MAX];
    // Asking through the descriptor tells where the opened file is, even if the path was changed
    // to point elsewhere in the meantime.
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    return realpath(link.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool IsBelowLocalSourceRoots(const std::string& realPath)
{
    for (const std::wstring& root : ConfigStore::GetLocalSourceRoots())
    {
        const std::string folder = RealFolder(root);
        // A root that does not exist gives an empty folder and must be skipped, since an empty
        // prefix would match every path.
        if (!folder.empty() && realPath.compare(0, folder.size(), folder) == 0)
            return true;
    }
    return false;
}
} // namespace

FileDownLoader::FileDownLoader()
    : m_pLogger(Logger::Initialise())
{
}

void FileDownLoader::InitDefaultDownLoadPath()
{
    m_strDefaultFolder = ConfigStore::GetJDFDownloadPath();
}

const std::wstring& FileDownLoader::TargetFolder(const std::wstring& folder) const
{
    // The file name is appended directly to the result, so a folder passed in has to end in a
    // slash.
    return folder.empty() ? m_strDefaultFolder : folder;
}

int FileDownLoader::Read(wxInputStream* in, const std::wstring& target)
{
    if (!in)
        return TRANSFER_TARGET_FAILED;
    const long long maxBytes = ConfigStore::GetDownloadMaxBytes();
    const size_t announced = in->GetSize();
    // A size of -1 means unknown; such a stream is held to the limit while it is copied.
    if (announced != static_cast<size_t>(-1) && static_cast<unsigned long long>(announced) > static_cast<unsigned long long>(maxBytes))
    {
        m_pLogger->Log(0, L"Inside FileDownLoader::Read, %s would be %d bytes, more than %d", target,
                       static_cast<long long>(announced), maxBytes);
        return TRANSFER_TOO_LARGE;
    }
    CPartialFile file(StringUtils::UTF8FromUni(target), DOWNLOAD_FILE_MODE);
    if (!file.IsOpen())
    {
        m_pLogger->Log(0, L"Inside FileDownLoader::Read, cannot create %s", target);
        return TRANSFER_TARGET_FAILED;
    }
    std::string buffer(COPY_BUFFER_BYTES, '\0');
    size_t total = 0;
    for (;;)
    {
        if (CTransferStop::IsStopping())
            return TRANSFER_STOPPED;
        // The last read can deliver bytes and reach the end at once, so the bytes are written
        // before the stream state is looked at.
        size_t count = in->Read(buffer.data(), buffer.size()).LastRead();
        if (count > 0 && !file.Write(buffer.data(), count))
        {
            m_pLogger->Log(0, L"Inside FileDownLoader::Read, cannot write %s", target);
            return TRANSFER_TARGET_FAILED;
        }
        total += count;
        // A file of exactly maxBytes passes. The check follows the write, so the partial file can
        // exceed the limit by up to one buffer, but it is never committed.
        if (static_cast<unsigned long long>(total) > static_cast<unsigned long long>(maxBytes))
        {
            m_pLogger->Log(0, L"Inside FileDownLoader::Read, %s stopped past %d bytes", target, maxBytes);
            return TRANSFER_TOO_LARGE;
        }
        if (count == 0 || !in->IsOk())
            break;
    }
    const wxStreamError state = in->GetLastError();
    // The size is asked again after the copy; 0 and -1 both count as unknown. With 1000 bytes
    // expected and 600 read, the transfer fails even if the stream reports a normal end.
    const size_t expected = in->GetSize();
    const bool complete = (state == wxSTREAM_NO_ERROR || state == wxSTREAM_EOF) &&
                          (expected == 0 || expected == static_cast<size_t>(-1) || expected == total);
    if (!complete)
    {
        m_pLogger->Log(0, L"Inside FileDownLoader::Read, transfer ended after %d bytes", static_cast<long long>(total));
        return UnlessStopped(TRANSFER_TARGET_FAILED);
    }
    // Until this point no return has committed the file, so a failed or stopped copy does not
    // count as a download.
    if (!file.Commit())
    {
        m_pLogger->Log(0, L"Inside FileDownLoader::Read, cannot complete %s", target);
        return TRANSFER_TARGET_FAILED;
    }
    return TRANSFER_OK;
}

int FileDownLoader::UnlessStopped(int result)
{
    // A stop replaces only a failure, which it probably caused; a transfer that finished stays
    // TRANSFER_OK.
    return result != TRANSFER_OK && CTransferStop::IsStopping() ? TRANSFER_STOPPED : result;
}

// Returns a descriptor the caller must close, or -1. Links are resolved first, so a link below a
// root that leads outside is refused.
int FileDownLoader::OpenLocalSource(const std::wstring& path)
{
    const std::string named = StringUtils::UTF8FromUni(path);
    char resolved[PATH_MAX];
    if (!realpath(named.c_str(), resolved) || !IsBelowLocalSourceRoots(resolved))
    {
        m_pLogger->Log(0, L"Inside FileDownLoader::OpenLocalSource, %s is not a file below the local source folders",
                       path);
        return -1;
    }
    // A FIFO must not hold the open; the file that was opened decides.
    const int descriptor = ::open(resolved, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Type and location are read from the descriptor, not the path, so they describe the very file
    // that will be read.
    struct stat status = {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        !IsBelowLocalSourceRoots(RealPathOf(descriptor)))
    {
        m_pLogger->Log(0, L"Inside FileDownLoader::OpenLocalSource, %s is not a readable file below the local "
                          L"source folders",
                       path);
        if (descriptor >= 0)
            ::close(descriptor);
        return -1;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // Non-blocking mode served only the open; it has been cleared so that later reads behave
    // normally.
    return descriptor;
}
