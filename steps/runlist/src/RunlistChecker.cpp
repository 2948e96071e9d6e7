/*
 * Walks a job's run list and gets the files it names, or a preview, onto the local disk, with a
 * content row saying where each lies. Process first loads what earlier walks left, then finds the
 * printing node and recurses to the leaves; a leaf's URL is completed, and its scheme decides
 * between a fetch into the job folder and a lookup among the submitted package's rows. The members
 * hold the state of one walk: earlier rows not yet taken, names, fetched URLs and use counts of
 * package parts. Leftover rows and files are removed at the end, once the walk has succeeded.
 */
#include "RunlistChecker.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "FileDownLoader.h"
#include "JDFUtils.h"
#include "JobFolder.h"
#include "Logger.h"
#include "StringUtils.h"
#include "TransferUrl.h"

#include "jdf/JDFAudit.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <map>
#include <memory>
#include <set>
#include <vector>

using JDF::JDFNode;
using JDF::JDFRunList;

namespace
{
constexpr int RESULT_OK = 0;
constexpr int RESULT_FAILED = -1;
constexpr int RESULT_NOT_OBTAINED = JDF_STEP_DOWNLOAD_REFUSED;
constexpr int RESULT_STOPPED = JDF_STEP_STOPPED;

// With this state m_cachedFilePath names where the file is to be put; the file fetched so far is
// the one in m_previewCachedFilePath.
constexpr int CACHE_STATE_PREVIEW_ONLY = 0;
constexpr int CACHE_STATE_DOWNLOADED = 1;
constexpr unsigned JOB_FOLDER_MODE = 0750;

// A preview of this name stands for "no preview".
const wchar_t* const PLACEHOLDER_PREVIEW = L"aaa.pdf";

// Only the text is lowered, so the prefix must be given in lower case; a text shorter than the
// prefix does not match.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || static_cast<wchar_t>(std::towlower(text[i])) != prefix[i])
            return false;
    return true;
}

// The URL as logs and the ticket's notifications may show it.
std::wstring Shown(const std::wstring& url) { return TransferUrl::WithoutUserInfo(url); }

// The text after the last "/" of the URL's path (an HTTP URL's query and
// fragment are no part of it), made a safe file name.
std::wstring LastSegmentName(const std::wstring& url)
{
    // The query goes first because it may hold a "/": for a path "/in/a.pdf?next=/b" the name is
    // "a.pdf", not "b". Decoding comes after the split, so a "%2F" in the name does not move the
    // split. Without any "/" rfind gives npos, and npos + 1 is 0, which keeps the whole text.
    const std::wstring path = StartsWithNoCase(url, L"http://") ? url.substr(0, url.find_first_of(L"?#")) : url;
    return TransferUrl::SafeBaseName(TransferUrl::PercentDecoded(path.substr(path.rfind(L'/') + 1)));
}

// The leaves of the run list that name a file, nested parts included.
size_t FileLeaves(const JDFRunList& runList)
{
    // A part with children is counted only through them, even when it has a URL itself, just as
    // DownloadToLocal_Recurse visits them: two parts of three file leaves each give 6.
    const int children = runList.NumChildElements(L"RunList");
    if (children == 0)
        return runList.GetFileURL().empty() ? 0 : 1;
    size_t leaves = 0;
    for (int i = 0; i < children; ++i)
        leaves += FileLeaves(runList.GetElement(L"RunList", JDF::WString(), i));
    return leaves;
}

IContentDataProvider* Contents()
{
    CDataAccessProvider* access = CDataAccessProvider::GetInstance();
    return access ? access->GetContentDataProvider() : nullptr;
}
} // namespace

CRunlistChecker::CRunlistChecker() : m_logger(Logger::Initialise()) {}

int CRunlistChecker::Process(std::wstring queueEntryId, JDFNode& node, int /*index*/)
{
    m_queueEntryId = queueEntryId;
    m_logger->Log(5, L"%s %s", L"inside RunlistChecker::Process", m_queueEntryId);
    try
    {
        // Comes first because the walk relies on what it sets up: the job folder, the names taken
        // and the earlier rows, which until then are still those of the previous call.
        KeepRowsOfEarlierWalks();
        CJDFUtils utils;
        utils.InitFromNode(node);
        JDFRunList runList;
        if (utils.GetRunList(runList) != 0)
        {
            m_logger->Log(5, L"%s", L"RunlistChecker::Process - GetRunlist() failed");
            return RESULT_FAILED;
        }
        if (!utils.RunListReady(runList))
        {
            m_logger->Log(5, L"%s", L"RunlistChecker::Process - RunListReady() failed");
            return RESULT_FAILED;
        }
        JDFNode printing;
        if (utils.FindDPNode(printing) != 0 && utils.FindMISDPNode(printing) != 0)
        {
            m_logger->Log(5, L"%s", L"RunlistChecker::Process - No active node could be found");
            return RESULT_FAILED;
        }
        const JDFRunList printed = printing.GetMatchingResource(L"RunList", JDFNode::ProcessUsage_Any);
        if (printed.isNull())
        {
            m_logger->Log(5, L"%s", L"RunlistChecker::Process - No runlist process group");
            return RESULT_FAILED;
        }
        // The printer takes a preview as one job whose file arrives later:
        // it stands in for the only file, never for several.
        m_previewStandsIn = FileLeaves(printed) == 1;
        const int result = DownloadToLocal_Recurse(printing, printed);
        if (result < 0)
            m_logger->Log(5, L"%s", L"RunlistChecker::Process - No runlist content cached");
        else if (IContentDataProvider* contents = Contents())
        {
            // A walk cut short has not seen every leaf, so a row nobody took may belong to a leaf
            // it never reached; that is why rows are dropped only on this branch.
            DropRowsOfEarlierWalks(*contents);
            DropSurplusPartRows(*contents);
        }
        return result;
    }
    catch (const JDF::Exception& exception)
    {
        m_logger->Log(5, L"%s %s", L"RunlistChecker::Process - in catch", exception.getMessage());
        return RESULT_FAILED;
    }
}

int CRunlistChecker::DownloadToLocal_Recurse(JDFNode& node, JDFRunList runList)
{
    m_logger->Log(5, L"%s", L"RunlistChecker::DownloadToLocal_Recurse()");
    try
    {
        if (runList.NumChildElements(L"RunList") > 0)
        {
            for (int i = 0; i < runList.NumChildElements(L"RunList"); ++i)
            {
                const JDFRunList child = runList.GetElement(L"RunList", JDF::WString(), i);
                const int result = DownloadToLocal_Recurse(node, child);
                // A stop is handed up before the failure branch, so it leaves no Error
                // Notification in the ticket.
                if (result == RESULT_STOPPED)
                    return result;
                // Each level on the way up asks for a notification about the child it was walking
                // and passes on the same code; later siblings are not tried. A run list that is
                // itself a leaf passes through no such level.
                if (result < 0)
                {
                    WriteJDFNotificationElement(node, child.GetFileURL());
                    return result;
                }
            }
        }
        else if (!runList.GetFileURL().empty())
        {
            std::wstring userFileName = runList.GetLayoutElement().GetFileSpec().GetUserFileName();
            CJDFUtils utils;
            utils.InitFromNode(node);
            JDFNode printing;
            if (utils.FindDPNode(printing) < 0)
            {
                m_logger->Log(5, L"RunlistChecker::Process - Getting preview Node, NOT FOUND");
                return RESULT_FAILED;
            }
            // The preview belongs to the node, not to a leaf, so an empty URL is passed when it
            // cannot stand for just one file; GetMakeLocalFile then fetches the file itself.
            const std::wstring previewUrl =
                m_previewStandsIn ? printing.GetElement(L"ResourcePool").GetElement(L"Preview").GetAttribute(L"URL")
                                  : std::wstring();
            const int result = GetMakeLocalFile(runList, userFileName, previewUrl);
            if (result != RESULT_OK)
                return result;
        }
        // A leaf's URL has been completed by now, so Directory has done its work. Nested parts are
        // walked before their parent loses the attribute, and a failure returns earlier and leaves
        // it in place.
        runList.RemoveAttribute(L"Directory");
        return RESULT_OK;
    }
    catch (const JDF::Exception& exception)
    {
        m_logger->Log(5, L"%s %s", L"RunlistChecker::DownloadToLocal_Recurse - in catch", exception.getMessage());
        return RESULT_FAILED;
    }
}

int CRunlistChecker::GetMakeLocalFile(JDFRunList runList, std::wstring& userFileName, std::wstring previewUrl)
{
    m_logger->Log(5, L"%s", L"RunlistChecker::GetMakeLocalFile(JDFRunList)");
    try
    {
        std::wstring url = runList.GetFileURL();
        if (url.empty())
        {
            m_logger->Log(5, L"%s", L"RunlistChecker::GetMakeLocalFile(JDFRunList) - fileURL is empty");
            return RESULT_FAILED;
        }
        // With Directory "jobs/in" and URL "a.pdf" the result is "jobs/in/a.pdf"; an absolute URL
        // is taken as it is.
        if (runList.HasPartAttribute(L"Directory") && !URLIsAbsolute(url.c_str()))
        {
            std::wstring directory = runList.GetDirectory();
            if (directory.empty() || directory.back() != L'/')
                directory += L'/';
            url = directory + url;
            m_logger->Log(5, L"%s %s", L"RunlistChecker::GetMakeLocalFile(JDFRunList) - fileURL :", Shown(url));
        }
        runList.SetFileURL(url);
        return GetMakeLocalFile(url, userFileName, runList.GetRun(), previewUrl);
    }
    catch (const JDF::Exception& exception)
    {
        m_logger->Log(5, L"%s %s", L"RunlistChecker::GetMakeLocalFile(JDFRunList) - in catch", exception.getMessage());
        return RESULT_FAILED;
    }
}

// userFileName comes in as the ticket's suggestion for a name and goes out as the local path. The
// row is stored last, after the transfer, so a failed fetch adds no row.
int CRunlistChecker::GetMakeLocalFile(const std::wstring& fileUrl, std::wstring& userFileName, std::wstring run,
                                      std::wstring previewUrl)
{
    m_logger->Log(5, L"%s", L"Inside - RunlistChecker::GetMakeLocalFile()");
    if (fileUrl.empty())
    {
        m_logger->Log(5, L"%s", L"RunlistChecker::GetMakeLocalFile() - stFilePath passed is empty");
        return RESULT_FAILED;
    }
    const int scheme = GetSchemeType(fileUrl);
    // Package parts are settled before the job folder is made, since nothing is fetched for them
    // and they need only their row.
    if (scheme == SCHEME_NONE)
    {
        m_logger->Log(5, L"%s",
                      L"RunlistChecker::GetMakeLocalFile() - content file is Mime Packed and is referenced in DB");
        return IsMimePackedFileDownloaded(fileUrl, userFileName, run) ? RESULT_OK : RESULT_NOT_OBTAINED;
    }
    if (MakeJobFolder().empty())
        return RESULT_NOT_OBTAINED;

    ContentTableRecord record;
    record.m_runId = run;
    record.m_queueEntryId = m_queueEntryId;
    record.m_remoteUrl = fileUrl;
    record.m_previewRemoteUrl = previewUrl;

    // A preview, when the ticket offers one, stands in for the file, which a
    // later task fetches into the path the row names.
    const std::wstring contentName = LastSegmentName(fileUrl);
    bool previewOnly = false;
    if (!previewUrl.empty() && previewUrl.find(PLACEHOLDER_PREVIEW) == std::wstring::npos && !contentName.empty())
    {
        m_logger->Log(5, L"Preview URL  %s", Shown(previewUrl));
        m_logger->Log(5, L"Preview Path  %s", m_jobFolder);
        std::wstring previewPath;
        const int previewResult = Fetch(previewUrl, LastSegmentName(previewUrl), previewPath);
        if (previewResult == TRANSFER_STOPPED)
            return RESULT_STOPPED;
        if (previewResult == TRANSFER_OK)
        {
            m_logger->Log(5, L"Preview File Path  %s", previewPath);
            record.m_previewCachedFilePath = previewPath;
            // Reserves the path without fetching: LocalPathOf records it in m_names, so no other
            // URL of the walk is given it while the file is still to come.
            userFileName = LocalPathOf(fileUrl, contentName);
            record.m_cacheState = CACHE_STATE_PREVIEW_ONLY;
            previewOnly = true;
        }
        else
        {
            m_logger->Log(5, L"%s",
                          L"RunlistChecker::GetMakeLocalFile() - Downloader failed to get the PREVIEW file to the local "
                          L"disk");
        }
    }
    if (!previewOnly)
    {
        // Without a usable preview the file itself is fetched now.
        std::wstring localPath;
        // Also reached when a preview was offered but could not be fetched. The ticket's user file
        // name is preferred to the URL's last segment, but only as a basis: FreeName still cleans
        // it and numbers it if need be, and a URL that already has a path keeps that one.
        const int result = Fetch(fileUrl, userFileName.empty() ? contentName : userFileName, localPath);
        if (result == TRANSFER_STOPPED)
        {
            m_logger->Log(3, L"RunlistChecker::GetMakeLocalFile() - the fetch of %s ended with the connector's stop",
                          Shown(fileUrl));
            return RESULT_STOPPED;
        }
        if (result != TRANSFER_OK)
        {
            m_logger->Log(5, L"%s",
                          L"RunlistChecker::GetMakeLocalFile() - Downloader failed to get the content file to the local "
                          L"disk");
            m_logger->Log(5, L"%s",
                          L"RunlistChecker::GetMakeLocalFile() - Downloader exited with exit code = Invalid resource "
                          L"parameters, Unable to Download");
            return RESULT_NOT_OBTAINED;
        }
        userFileName = localPath;
        record.m_cacheState = CACHE_STATE_DOWNLOADED;
    }
    record.m_cachedFilePath = userFileName;

    // Later tasks know the job's files only by their rows: a file without
    // its row would be left out of the printed job.
    IContentDataProvider* contents = Contents();
    if (!contents || !StoreRow(*contents, record))
    {
        m_logger->Log(1, L"%s %s",
                      L"Inside RunlistChecker::GetMakeLocalFile() - pContentDataProvider->AddRecord(&contentTecord) failed",
                      Shown(fileUrl));
        return RESULT_NOT_OBTAINED;
    }
    return RESULT_OK;
}

// Resets what the walk collects, so one object can serve job after job. When the rows cannot be
// read, the walk goes on without them, and FreeName then avoids only files found on disk and names
// given in this walk.
void CRunlistChecker::KeepRowsOfEarlierWalks()
{
    m_earlierFetches.clear();
    m_replacedFiles.clear();
    m_fetched.clear();
    m_partUses.clear();
    const std::wstring downloadPath = ConfigStore::GetFileDownloadPath();
    // The id becomes a single folder name, so it must equal its own safe base name. Otherwise
    // m_jobFolder stays empty and every leaf that needs a fetch ends in RESULT_NOT_OBTAINED, while
    // package parts can still be looked up.
    const bool plainId = !m_queueEntryId.empty() && TransferUrl::SafeBaseName(m_queueEntryId) == m_queueEntryId;
    m_jobFolder = downloadPath.empty() || !plainId ? std::wstring() : downloadPath + L"/" + m_queueEntryId + L"/";
    m_names.Start(m_jobFolder);
    std::vector<ContentTableRecord> rows;
    IContentDataProvider* contents = Contents();
    if (!contents || !contents->GetRecords(m_queueEntryId, rows))
        return;
    for (ContentTableRecord& row : rows)
    {
        const bool fetched = GetSchemeType(row.m_remoteUrl) != SCHEME_NONE;
        // Paths of package parts are claimed without a URL: the names are taken, but PathOf does
        // not offer them for a fetch. Both claims must read the row before it is moved from below.
        m_names.Claim(row.m_cachedFilePath, fetched ? row.m_remoteUrl : std::wstring());
        m_names.Claim(row.m_previewCachedFilePath, fetched ? row.m_previewRemoteUrl : std::wstring());
        if (fetched)
            m_earlierFetches.push_back(std::move(row));
    }
}

// The path is recorded as soon as it is chosen, since MakeLocalName reserves nothing. A URL whose
// earlier row lies in the job folder gets its old path back, so repeated walks do not pile up
// "a.pdf", "a[1].pdf", "a[2].pdf".
std::wstring CRunlistChecker::LocalPathOf(const std::wstring& url, const std::wstring& fileName)
{
    std::wstring path = m_names.PathOf(url);
    if (path.empty())
    {
        path = MakeLocalName(m_jobFolder.c_str(), fileName.c_str());
        m_names.Give(url, path);
    }
    return path;
}

int CRunlistChecker::Fetch(const std::wstring& url, const std::wstring& fileName, std::wstring& localPath)
{
    localPath = LocalPathOf(url, fileName);
    // Leaves with the same URL share one transfer and one file, yet each still stores a row of its
    // own. Only successes are remembered, so a URL whose fetch failed is tried again when it is
    // next asked for.
    if (m_fetched.count(url) != 0)
        return TRANSFER_OK;
    std::unique_ptr<FileDownLoader> downloader(
        ContentDownloaderFactory::CreateDownloader(static_cast<SCHEME_TYPE>(GetSchemeType(url)), L""));
    const int result = downloader ? DownloadTo(*downloader, url, localPath) : TRANSFER_BAD_URL;
    if (result == TRANSFER_OK)
        m_fetched.insert(url);
    return result;
}

bool CRunlistChecker::StoreRow(IContentDataProvider& contents, ContentTableRecord& record)
{
    // A walk over a ticket that was walked before (a resubmission, a
    // restart) fetches its files again: each takes the place of an
    // earlier row of its URL, so the printer gets it once.
    const auto earlier = std::find_if(m_earlierFetches.begin(), m_earlierFetches.end(),
                                      [&](const ContentTableRecord& row) { return row.m_remoteUrl == record.m_remoteUrl; });
    // Earlier rows are used up one by one: with two earlier rows of a URL and three leaves naming
    // it, the first two leaves update those rows and the third adds one. With a single leaf, the
    // second row stays in the list for DropRowsOfEarlierWalks.
    if (earlier == m_earlierFetches.end())
        return contents.AddRecord(&record);
    record.m_contentId = earlier->m_contentId;
    // Must run before the erase, which invalidates the iterator. The files are only noted here and
    // removed after the walk, as another row may still name them.
    for (const std::wstring* file : {&earlier->m_cachedFilePath, &earlier->m_previewCachedFilePath})
        if (*file != record.m_cachedFilePath && *file != record.m_previewCachedFilePath)
            m_replacedFiles.push_back(*file);
    m_earlierFetches.erase(earlier);
    return contents.UpdateRecord(record.m_contentId, record);
}

void CRunlistChecker::DropRowsOfEarlierWalks(IContentDataProvider& contents)
{
    for (const ContentTableRecord& row : m_earlierFetches)
    {
        // A row that cannot be deleted ends the cleanup before any file is removed, because that
        // row still names its files.
        if (!contents.DeleteRecord(row.m_contentId))
        {
            m_logger->Log(1, L"RunlistChecker::Process - cannot remove the content row %d of %s", row.m_contentId,
                          Shown(row.m_remoteUrl));
            return;
        }
        m_logger->Log(3, L"RunlistChecker::Process - queue entry %s no longer names %s", m_queueEntryId,
                      Shown(row.m_remoteUrl));
        m_replacedFiles.push_back(row.m_cachedFilePath);
        m_replacedFiles.push_back(row.m_previewCachedFilePath);
    }
    m_earlierFetches.clear();
    std::vector<ContentTableRecord> rows;
    // The rows are read afresh, after the updates and deletions, to learn which files are still in
    // use; if that fails, no file is removed. Empty paths may stand in m_replacedFiles, as Holds
    // is false for them.
    if (m_replacedFiles.empty() || !contents.GetRecords(m_queueEntryId, rows))
        return;
    std::set<std::wstring> named;
    for (const ContentTableRecord& row : rows)
    {
        named.insert(row.m_cachedFilePath);
        named.insert(row.m_previewCachedFilePath);
    }
    // Only files of the job folder: a row may name a file elsewhere.
    for (const std::wstring& file : m_replacedFiles)
        if (m_names.Holds(file) && named.count(file) == 0)
            std::remove(StringUtils::UTF8FromUni(file).c_str());
    m_replacedFiles.clear();
}

std::wstring CRunlistChecker::MakeLocalName(const wchar_t* folder, const wchar_t* fileName)
{
    m_logger->Log(5, L"%s", L"RunlistChecker::MakeLocalName");
    const std::wstring name = m_names.FreeName(folder ? folder : L"", fileName ? fileName : L"");
    m_logger->Log(5, L"%s %s", L"RunlistChecker::MakeLocalName :", name);
    return name;
}

std::wstring CRunlistChecker::MakeJobFolder()
{
    if (m_jobFolder.empty())
    {
        m_logger->Log(1, L"RunlistChecker::GetMakeLocalFile() - no job folder for the queue entry %s", m_queueEntryId);
        return std::wstring();
    }
    // Runs again for every leaf that is fetched; a folder that is already there counts as success.
    if (!MakeFolderChain(StringUtils::UTF8FromUni(m_jobFolder), JOB_FOLDER_MODE))
    {
        m_logger->Log(1, L"%s %s", L"RunlistChecker::GetMakeLocalFile() - cannot create the job folder", m_jobFolder);
        return std::wstring();
    }
    return m_jobFolder;
}

int CRunlistChecker::GetSchemeType(const std::wstring& url) { return TransferUrl::SchemeOf(url); }

bool CRunlistChecker::IsMimePackedFileDownloaded(const std::wstring& fileUrl, std::wstring& userFileName,
                                                 std::wstring& run)
{
    m_logger->Log(5, L"%s", L"Inside RunlistChecker::IsMimePackedFileDownloaded()");
    userFileName.clear();
    IContentDataProvider* contents = Contents();
    if (!contents)
    {
        m_logger->Log(5, L"%s", L"RunlistChecker::IsMimePackedFileDownloaded() - IContentDataProvider* failed");
        return false;
    }
    std::vector<ContentTableRecord> rows;
    contents->GetRecords(m_queueEntryId, rows);
    if (rows.empty())
    {
        m_logger->Log(5, L"%s", L"CRunlistChecker::IsMimePackedFileDownloaded - No content files in DB");
        return false;
    }
    std::vector<const ContentTableRecord*> parts;
    for (const ContentTableRecord& row : rows)
        if (TransferUrl::NamesContentPart(row.m_remoteUrl, fileUrl))
            parts.push_back(&row);
    if (parts.empty())
        return false;
    // A part named by several leaves is printed once per leaf: the walk's
    // first leaf takes the part's row, each further one a row of its own
    // (an earlier walk's, else a copy).
    const size_t use = m_partUses[TransferUrl::PercentDecoded(fileUrl)]++;
    // With one row for the part and three leaves, the first leaf updates that row. The second has
    // use 1 and parts.size() 1, so it adds a copy of parts[0]. The third reads two rows, has use 2
    // and adds a copy of parts[1]. A repeated walk finds three rows and updates each once.
    ContentTableRecord row = *parts[std::min(use, parts.size() - 1)];
    row.m_runId = run;
    userFileName = row.m_cachedFilePath;
    const bool stored = use < parts.size() ? contents->UpdateRecord(row.m_contentId, row) : contents->AddRecord(&row);
    if (!stored)
        m_logger->Log(1, L"RunlistChecker::IsMimePackedFileDownloaded() - cannot store the content row of %s for run %s",
                      Shown(fileUrl), run);
    return true;
}

void CRunlistChecker::DropSurplusPartRows(IContentDataProvider& contents)
{
    std::vector<ContentTableRecord> rows;
    if (m_partUses.empty() || !contents.GetRecords(m_queueEntryId, rows))
        return;
    std::map<std::wstring, size_t> seen;
    std::set<std::wstring> keptFiles;
    // A part named three times before and once now has three rows and a use count of 1: the first
    // row is kept and its file noted, and the other two, naming the same file, are deleted. A
    // surplus row with a file of its own stays, as do the rows of parts that no leaf named.
    for (const ContentTableRecord& row : rows)
    {
        // Decoded like the key in IsMimePackedFileDownloaded, so differently escaped spellings of
        // one part share a count.
        const auto uses = m_partUses.find(TransferUrl::PercentDecoded(row.m_remoteUrl));
        if (uses == m_partUses.end() || GetSchemeType(row.m_remoteUrl) != SCHEME_NONE)
            continue;
        // Only a copy goes: a row that shares its file with a kept one.
        if (seen[uses->first]++ < uses->second)
            keptFiles.insert(row.m_cachedFilePath);
        else if (keptFiles.count(row.m_cachedFilePath) != 0 && contents.DeleteRecord(row.m_contentId))
            m_logger->Log(3, L"RunlistChecker::Process - queue entry %s names %s fewer times", m_queueEntryId,
                          Shown(row.m_remoteUrl));
    }
}

bool CRunlistChecker::URLIsAbsolute(const wchar_t* url)
{
    const std::wstring text = url ? url : L"";
    m_logger->Log(5, L"%s %s", L"RunlistChecker::URLIsAbsolute", Shown(text));
    return TransferUrl::IsAbsolute(text);
}

// The walk does not look at this result, so a missing node here does not replace the code of the
// file that failed.
int CRunlistChecker::WriteJDFNotificationElement(JDFNode& node, JDF::WString fileUrl)
{
    CJDFUtils utils;
    utils.InitFromNode(node);
    JDFNode printing;
    if (utils.FindDPNode(printing) != 0)
    {
        m_logger->Log(5, L"%s", L"Inside CRunlistChecker::WriteJDFNotificationElement jdfUtils.FindDPNode() failed");
        return RESULT_FAILED;
    }
    const JDF::WString jobID = node.GetJobID(false);
    const JDF::WString jobPartID = node.GetJobPartID(false);
    JDF::JDFNotification notification =
        printing.GetCreateAuditPool().AddNotification(JDF::JDFNotification::Class_Error, JDF::WString());
    notification.SetAgentName(L"Runlist Checker Module");
    notification.SetAgentVersion(L"Runlist Checker: 1.0.0.1");
    notification.SetJobID(jobID);
    notification.SetJobPartID(jobPartID);
    JDF::JDFError error = notification.AppendError();
    error.SetErrorID(L"200");
    // An Error holds no text of its own: its text is a Comment inside it.
    error.AppendElement(L"Comment").SetText(L"IDS_ERR_RUNLIST_CHECKER");
    notification.AppendComment().SetText(JDF::WString(L"IDS_INFO_RUNLIST_CHECKER" + Shown(fileUrl)));
    return RESULT_OK;
}
