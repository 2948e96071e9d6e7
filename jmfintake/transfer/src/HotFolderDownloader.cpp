#include "HotFolderDownloader.h"

#include "Logger.h"
#include "TransferUrl.h"

#include <wx/filename.h>
#include <wx/protocol/protocol.h>
#include <wx/wfstream.h>

HotFolderDownloader::HotFolderDownloader() { InitDefaultDownLoadPath(); }

int HotFolderDownloader::DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath)
{
    const wxString source = TransferUrl::LocalPathOf(url);
    if (source.empty())
    {
        m_pLogger->Log(0, L"Inside HotFolderDownloader::DownLoad, %s names no local file",
                       TransferUrl::WithoutUserInfo(url));
        return TRANSFER_BAD_URL;
    }

    const wxFileName sourceName(source);
    if (!sourceName.FileExists())
    {
        m_pLogger->Log(0, L"Inside HotFolderDownloader::DownLoad, fileProto.GetInputStream() failed= %d (%s)",
                       static_cast<int>(wxPROTO_NOFILE), source.ToStdWstring());
        return wxPROTO_NOFILE;
    }
    const std::wstring name = TransferUrl::SafeBaseName(sourceName.GetFullName().ToStdWstring());
    const int descriptor = OpenLocalSource(source.ToStdWstring());
    if (descriptor < 0)
        return TRANSFER_BAD_URL;
    wxFileInputStream in(descriptor);
    if (!in.IsOk() || name.empty())
    {
        m_pLogger->Log(0, L"Inside HotFolderDownloader::DownLoad, fileProto.GetInputStream() failed= %d (%s)",
                       static_cast<int>(wxPROTO_STREAMING), source.ToStdWstring());
        return wxPROTO_STREAMING;
    }
    const std::wstring target = TargetFolder(folder) + name;
    localPath = target;
    return Read(&in, target);
}

int HotFolderDownloader::DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath, void*,
                                   void (*)(void*, int))
{
    return DownLoad(url, folder, localPath);
}
