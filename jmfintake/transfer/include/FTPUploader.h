#pragma once

#include "FileUploader.h"
#include "FtpUrlFields.h"

// Stores a file over FTP at "ftp://[user[:password]@]host[:port]/dir/file",
// changing into "/dir" first and replacing a file of the same name. An
// empty content sends the local file of that name from the upload folder.
// A user without password logs in with "FTP/DefaultPassword".
class FTPUploader : public FileUploader, public CFtpUrlFields
{
public:
    FTPUploader();
    int UpLoad(const std::wstring& url, const std::wstring& content) override;

    // Splits an "ftp://" URL into the members; other texts change nothing.
    // The directory keeps a leading "/" (the upload changes into it from the
    // server's root).
    void DecodeURL(const std::wstring& url);
};
