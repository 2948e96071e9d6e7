#pragma once

#include "FileUploader.h"

// Writes the content to the file a path or "file://" URL names, but only
// inside the upload folder (after resolving "..", symbolic links and
// percent forms) and into a folder that exists. The file appears whole or
// not at all: it is written beside its target and renamed over it.
class HotFolderUploader : public FileUploader
{
public:
    HotFolderUploader();
    int UpLoad(const std::wstring& url, const std::wstring& content) override;
};
