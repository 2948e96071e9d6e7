#pragma once

#include "FileDownLoader.h"

// Copies a local file, named by a path or a "file://" URL, into the folder.
class HotFolderDownloader : public FileDownLoader
{
public:
    HotFolderDownloader();
    int DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath) override;
    int DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath, void* context,
                  void (*progress)(void*, int)) override;
};
