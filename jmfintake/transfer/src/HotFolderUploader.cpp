#include "HotFolderUploader.h"

#include "Logger.h"
#include "PartialFile.h"
#include "StringUtils.h"
#include "TransferUrl.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// Whether folder is root or lies below it; both resolved.
bool IsInside(const fs::path& folder, const fs::path& root)
{
    const auto mismatch = std::mismatch(root.begin(), root.end(), folder.begin(), folder.end());
    return mismatch.first == root.end();
}
} // namespace

HotFolderUploader::HotFolderUploader() { Init(); }

int HotFolderUploader::UpLoad(const std::wstring& url, const std::wstring& content)
{
    const std::wstring localPath = TransferUrl::LocalPathOf(url);
    if (localPath.empty())
    {
        m_pLogger->Log(0, L"Inside HotFolderUploader::UpLoad, %s names no local file",
                       TransferUrl::WithoutUserInfo(url));
        return TRANSFER_BAD_URL;
    }
    // Paths are handled as UTF-8 bytes: a wide path would need a locale.
    std::error_code absoluteFailed;
    std::error_code folderFailed;
    std::error_code rootFailed;
    const fs::path requested =
        fs::absolute(fs::path(StringUtils::UTF8FromUni(localPath)), absoluteFailed);
    const std::wstring name = StringUtils::UniFromUTF8(requested.filename().string());
    const fs::path folder = fs::canonical(requested.parent_path(), folderFailed);
    const fs::path root = fs::canonical(fs::path(StringUtils::UTF8FromUni(m_strUploadFolder)), rootFailed);
    if (absoluteFailed || folderFailed || rootFailed || m_strUploadFolder.empty() || name.empty() ||
        TransferUrl::SafeBaseName(name) != name || !IsInside(folder, root))
    {
        m_pLogger->Log(0, L"Inside HotFolderUploader::UpLoad, %s is no file inside the upload folder %s",
                       StringUtils::UniFromUTF8(requested.string()), m_strUploadFolder);
        return TRANSFER_BAD_URL;
    }
    const fs::path target = folder / requested.filename();
    const std::wstring shownTarget = StringUtils::UniFromUTF8(target.string());
    std::error_code kindFailed;
    if (fs::is_directory(target, kindFailed))
    {
        m_pLogger->Log(0, L"Inside HotFolderUploader::UpLoad, %s is a folder", shownTarget);
        return TRANSFER_BAD_URL;
    }
    CPartialFile file(target.string());
    const std::string bytes = StringUtils::UTF8FromUni(content);
    if (!file.IsOpen() || !file.Write(bytes.data(), bytes.size()) || !file.Commit())
    {
        m_pLogger->Log(0, L"Inside HotFolderUploader::UpLoad, cannot write %s", shownTarget);
        return TRANSFER_TARGET_FAILED;
    }
    return TRANSFER_OK;
}
