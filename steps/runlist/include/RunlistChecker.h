#pragma once

#include "IJDFProcessor.h"
#include "TableRecords.h"

#include "LocalFileNames.h"

#include "jdf/JDFNode.h"
#include "jdf/JDFResource.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class IContentDataProvider;
class Logger;

// Makes sure every file a job's run list names is on the connector's disk
// before the job goes to the printer: walks the RunList of the job's
// DigitalPrinting node and, for every leaf with a file URL, downloads the
// file (or, for a run list of one file, the ticket's preview) into the
// job folder, the download path followed by the queue entry id, under a
// name of its own, and stores a CONTENT row for it; a file that came in
// the submitted MIME package is found among the entry's CONTENT rows
// instead. After a walk that had
// every file, the entry's rows of fetched files are exactly those the run
// list names. A file that cannot be had fails the step with -200 and,
// below a nesting level, leaves an Error Notification in the ticket.
class CRunlistChecker : public IJDFProcessor
{
public:
    CRunlistChecker();

    // 0 every file present; -1 no usable run list or a JDF library failure;
    // -200 a file that could not be had. The node is not re-seated.
    int Process(std::wstring queueEntryId, JDF::JDFNode& node, int index) override;

    // Walks one run list part and its nested parts; 0 or the first failure.
    int DownloadToLocal_Recurse(JDF::JDFNode& node, JDF::JDFRunList runList);
    // Completes the leaf's file URL by its Directory and obtains the file.
    int GetMakeLocalFile(JDF::JDFRunList runList, std::wstring& userFileName, std::wstring previewUrl);
    // Obtains one file into the job folder and stores its CONTENT row.
    int GetMakeLocalFile(const std::wstring& fileUrl, std::wstring& userFileName, std::wstring run,
                         std::wstring previewUrl);
    // The transport of a URL, as every transfer reads it
    // (TransferUrl::SchemeOf); a MIME part reference such as "cid:..." is
    // SCHEME_NONE.
    static int GetSchemeType(const std::wstring& url);
    // True when CONTENT rows of the entry name the URL; the row of this use
    // of the part in the walk (the first for the first leaf, a copy when
    // none is left) gets the run and its local path becomes userFileName.
    bool IsMimePackedFileDownloaded(const std::wstring& fileUrl, std::wstring& userFileName, std::wstring& run);
    // True when the URL begins with a scheme or is an absolute path
    // (TransferUrl::IsAbsolute).
    bool URLIsAbsolute(const wchar_t* url);
    // Adds an Error Notification naming the URL to the DigitalPrinting
    // node's audit pool; -1 when there is no DigitalPrinting node.
    int WriteJDFNotificationElement(JDF::JDFNode& node, JDF::WString fileUrl);
    // A path in the folder for a file of that name that no file and no
    // content row of the entry has (see CLocalFileNames::FreeName).
    std::wstring MakeLocalName(const wchar_t* folder, const wchar_t* fileName);

private:
    // The job folder, made 0750 with its parents; empty when it cannot be
    // made or the queue entry id is not a plain name.
    std::wstring MakeJobFolder();
    // Reads the entry's rows before the walk: those of fetched files, and
    // the names every row takes.
    void KeepRowsOfEarlierWalks();
    // The URL's file in the job folder: the one an earlier row or leaf gave
    // it, else a new one made of the file name.
    std::wstring LocalPathOf(const std::wstring& url, const std::wstring& fileName);
    // Obtains the URL's file (LocalPathOf), once per walk, through a fetch
    // folder of its own (DownloadTo); 0 with localPath set, else the
    // downloader's result.
    int Fetch(const std::wstring& url, const std::wstring& fileName, std::wstring& localPath);
    // Adds the row of a fetched file, or updates an earlier walk's row of
    // the same URL (each earlier row once).
    bool StoreRow(IContentDataProvider& contents, ContentTableRecord& record);
    // After a walk that had every file: removes the earlier rows no leaf
    // took, and the files in the job folder that no row names any more.
    void DropRowsOfEarlierWalks(IContentDataProvider& contents);
    // After a walk that had every file: removes the copied rows of package
    // parts beyond the leaves that named them.
    void DropSurplusPartRows(IContentDataProvider& contents);

    std::wstring m_queueEntryId;
    std::wstring m_jobFolder;
    std::vector<ContentTableRecord> m_earlierFetches;
    // Files the earlier rows named that this walk no longer uses.
    std::vector<std::wstring> m_replacedFiles;
    CLocalFileNames m_names;
    std::set<std::wstring> m_fetched;
    // How many leaves of the walk named each package part (decoded URL).
    std::map<std::wstring, size_t> m_partUses;
    // Whether the ticket's preview may stand in for the run list's file.
    bool m_previewStandsIn = false;
    Logger* m_logger;
};
