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
    if (url.empty() || TransferUrl::SchemeOf(url) != SCHEME_FILE)
        return TRANSFER_BAD_URL;
    const fs::path requested = fs::absolute(TransferUrl::LocalPathOf(url));
    const std::wstring name = requested.filename().wstring();
    std::error_code failed;
    const fs::path folder = fs::canonical(requested.parent_path(), failed);
    const fs::path root = m_strUploadFolder.empty() ? fs::path() : fs::canonical(m_strUploadFolder, failed);
    if (failed || root.empty() || name.empty() || TransferUrl::SafeBaseName(name) != name || !IsInside(folder, root))
    {
        m_pLogger->Log(0, L"Inside HotFolderUploader::UpLoad, %s is no file inside the upload folder %s",
                       requested.wstring(), m_strUploadFolder);
        return TRANSFER_BAD_URL;
    }
    const fs::path target = folder / name;
    if (fs::is_directory(target, failed))
    {
        m_pLogger->Log(0, L"Inside HotFolderUploader::UpLoad, %s is a folder", target.wstring());
        return TRANSFER_BAD_URL;
    }
    CPartialFile file(target.string());
    const std::string bytes = StringUtils::UTF8FromUni(content);
    if (!file.IsOpen() || !file.Write(bytes.data(), bytes.size()) || !file.Commit())
    {
        m_pLogger->Log(0, L"Inside HotFolderUploader::UpLoad, cannot write %s", target.wstring());
        return TRANSFER_TARGET_FAILED;
    }
    return TRANSFER_OK;
}
