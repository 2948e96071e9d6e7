#include "FileDownLoader.h"

#include "ConfigStore.h"
#include "Logger.h"
#include "PartialFile.h"
#include "StringUtils.h"

#include <wx/stream.h>

namespace
{
constexpr size_t COPY_BUFFER_BYTES = 256 * 1024;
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
    return folder.empty() ? m_strDefaultFolder : folder;
}

int FileDownLoader::Read(wxInputStream* in, const std::wstring& target)
{
    if (!in)
        return TRANSFER_TARGET_FAILED;
    CPartialFile file(StringUtils::UTF8FromUni(target));
    if (!file.IsOpen())
    {
        m_pLogger->Log(0, L"Inside FileDownLoader::Read, cannot create %s", target);
        return TRANSFER_TARGET_FAILED;
    }
    std::string buffer(COPY_BUFFER_BYTES, '\0');
    size_t total = 0;
    for (;;)
    {
        size_t count = in->Read(buffer.data(), buffer.size()).LastRead();
        if (count > 0 && !file.Write(buffer.data(), count))
        {
            m_pLogger->Log(0, L"Inside FileDownLoader::Read, cannot write %s", target);
            return TRANSFER_TARGET_FAILED;
        }
        total += count;
        if (count == 0 || !in->IsOk())
            break;
    }
    const wxStreamError state = in->GetLastError();
    const size_t expected = in->GetSize();
    const bool complete = (state == wxSTREAM_NO_ERROR || state == wxSTREAM_EOF) &&
                          (expected == 0 || expected == static_cast<size_t>(-1) || expected == total);
    if (!complete)
    {
        m_pLogger->Log(0, L"Inside FileDownLoader::Read, transfer ended after %d bytes", static_cast<long long>(total));
        return TRANSFER_TARGET_FAILED;
    }
    if (!file.Commit())
    {
        m_pLogger->Log(0, L"Inside FileDownLoader::Read, cannot complete %s", target);
        return TRANSFER_TARGET_FAILED;
    }
    return TRANSFER_OK;
}
