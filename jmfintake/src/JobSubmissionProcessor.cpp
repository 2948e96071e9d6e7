/*
 * Handles the files that come with a job submission, either from a MIME package or by download.
 * For a download the order matters: FetchJDF fills the folder and the path, KeepFetchedJDF
 * publishes that file once there is a queue entry id, and TakeBackKeptJDF deletes the published
 * file if the entry was not stored. For a package, AddMimeComponents must come before
 * TakeStoredFilesOffPackage, which edits the caller's own list.
 */
#include "JobSubmissionProcessor.h"

#include "ConfigStore.h"
#include "FileDownLoader.h"
#include "Logger.h"
#include "RequestDownloadFolder.h"
#include "StringUtils.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include <sys/stat.h>

CJobSubmissionProcessor::CJobSubmissionProcessor(IJDFTicketController* ticketController)
    : m_ticketController(ticketController)
{
}

CJobSubmissionProcessor::~CJobSubmissionProcessor() = default;

int CJobSubmissionProcessor::AddMimeComponents(JDF::WString& jdfText, std::vector<std::wstring>& cachedFiles,
                                                JDF::MIMEMessage* message)
{
    // The file list is both copied and remembered by address. The caller's vector must therefore
    // stay alive until TakeStoredFilesOffPackage has run.
    m_jdfText = jdfText;
    m_cachedFiles = cachedFiles;
    m_packageFiles = &cachedFiles;
    m_mimeMessage = message;
    return 1;
}

CJobSubmissionProcessor::EJDFFetch CJobSubmissionProcessor::FetchJDF(FileDownLoader& downloader,
                                                                     const std::wstring& url, JDF::JDFParser& parser)
{
    m_downloadFolder = std::make_unique<CRequestDownloadFolder>(ConfigStore::GetJDFDownloadPath());
    // Emptied first, so that a fetch that fails early does not leave the path of an earlier one
    // for KeepFetchedJDF.
    m_downloadedPath.clear();
    // The tests run left to right: nothing is downloaded without a ready folder, and the size is
    // checked before the parser reads the file.
    if (!m_downloadFolder->IsReady() || downloader.DownLoad(url, m_downloadFolder->Path(), m_downloadedPath) != 0 ||
        !FitsTextBound(m_downloadedPath))
        return EJDFFetch::DownloadFailed;
    return parser.Parse(m_downloadedPath) ? EJDFFetch::Parsed : EJDFFetch::Unparsable;
}

void CJobSubmissionProcessor::KeepFetchedJDF(const std::wstring& queueEntryID)
{
    if (!m_downloadFolder || m_downloadedPath.empty())
        return;
    m_keptPath = m_downloadFolder->Publish(m_downloadedPath);
    if (!m_keptPath.empty())
        m_logger->Log(3, L"The JDF of queue entry %s is kept as %s", queueEntryID, m_keptPath);
}

void CJobSubmissionProcessor::TakeBackKeptJDF()
{
    if (m_keptPath.empty())
        return;
    if (std::remove(StringUtils::UTF8FromUni(m_keptPath).c_str()) != 0)
        m_logger->Log(1, L"The JDF %s of an entry not stored could not be removed", m_keptPath);
    // Forgotten even when the removal failed, so a second call does nothing.
    m_keptPath.clear();
}

void CJobSubmissionProcessor::TakeStoredFilesOffPackage(const std::vector<ContentTableRecord>& contents)
{
    if (!m_packageFiles)
        return;
    // With package files a, b and c and records for a and c, only b stays in the caller's list.
    std::set<std::wstring> stored;
    for (const ContentTableRecord& content : contents)
        stored.insert(content.m_cachedFilePath);
    m_packageFiles->erase(std::remove_if(m_packageFiles->begin(), m_packageFiles->end(),
                                         [&stored](const std::wstring& file) { return stored.count(file) != 0; }),
                          m_packageFiles->end());
}

bool CJobSubmissionProcessor::FitsTextBound(const std::wstring& path)
{
    struct stat status = {};
    const long long bound = ConfigStore::GetMaxTextBodySize();
    // A file of exactly the bound still fits; one that stat cannot read is turned down like one
    // that is too large.
    if (::stat(StringUtils::UTF8FromUni(path).c_str(), &status) == 0 && status.st_size <= bound)
        return true;
    m_logger->Log(1, L"The downloaded JDF %s is larger than %d bytes or unreadable; it is not read", path, bound);
    return false;
}
