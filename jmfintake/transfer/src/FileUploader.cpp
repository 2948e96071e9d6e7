/*
 * Holds what the uploaders share: Init sets the upload folder and logger, Write copies a local
 * file to an output stream, and the factory creates the uploader for a scheme, owned by the
 * caller, or null when there is none.
 */
#include "FileUploader.h"

#include "ConfigStore.h"
#include "FileAccessor.h"
#include "FTPUploader.h"
#include "HotFolderUploader.h"
#include "Logger.h"

#include <wx/stream.h>

#include <vector>

namespace
{
constexpr size_t UPLOAD_BUFFER_BYTES = 256 * 1024;
} // namespace

FileUploader::FileUploader() = default;

void FileUploader::Init()
{
    m_strUploadFolder = ConfigStore::GetFileUploadPath();
    // Without an upload path of its own, the download path serves as the source folder.
    if (m_strUploadFolder.empty())
        m_strUploadFolder = ConfigStore::GetFileDownloadPath();
    m_pLogger = Logger::Initialise();
}

bool FileUploader::Write(wxOutputStream* out, const std::wstring& file)
{
    CFileAccessor in(file, L"rb");
    if (!out || !in.Open())
        return false;
    std::vector<char> buffer(UPLOAD_BUFFER_BYTES);
    for (;;)
    {
        const size_t count = std::fread(buffer.data(), 1, buffer.size(), in.GetFilePtr());
        if (count > 0 && out->Write(buffer.data(), count).LastWrite() != count)
            return false;
        // A short count means end or error, and ferror tells which. A file of exactly 256 KiB
        // takes a second, empty read.
        if (count < buffer.size())
            return std::ferror(in.GetFilePtr()) == 0;
    }
}

FileUploader* ContentUploaderFactory::CreateUploader(SCHEME_TYPE type)
{
    switch (type)
    {
    case SCHEME_FTP:
        return new FTPUploader();
    case SCHEME_FILE:
        return new HotFolderUploader();
    default:
        return nullptr;
    }
}
