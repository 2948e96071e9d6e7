#pragma once

#include <string>

// A folder of one request's own inside a download folder: a JDF fetched
// into it cannot be replaced by a simultaneous download of the same file
// name before it is read. Publish then moves the file into the download
// folder itself; whatever is left (a refused submission's file) is removed
// with the folder.
class CRequestDownloadFolder
{
public:
    explicit CRequestDownloadFolder(const std::wstring& downloadFolder);
    ~CRequestDownloadFolder();
    CRequestDownloadFolder(const CRequestDownloadFolder&) = delete;
    CRequestDownloadFolder& operator=(const CRequestDownloadFolder&) = delete;

    bool IsReady() const { return !m_path.empty(); }
    // The folder, ending with '/', as the downloaders take it.
    std::wstring Path() const;
    // Moves a file downloaded here into the download folder under its own
    // name or, when that is taken, the first free "name_N.ext"; never over
    // another file. The path it has there, or empty when it could not move.
    std::wstring Publish(const std::wstring& localPath);

private:
    std::string m_downloadFolder;
    std::string m_path;
};
