#pragma once

#include "DefaultJMFCommandProcessor.h"

#include "TableRecords.h"

#include "jdf/JDFParser.h"
#include "jdf/MIME.h"

#include <memory>
#include <string>
#include <vector>

class CRequestDownloadFolder;
class FileDownLoader;
class IJDFTicketController;

// Base of the processors of commands that bring a JDF, by URL or in the
// request's MIME package, and hand the entry to the ticket controller.
class CJobSubmissionProcessor : public CRequestProcessor
{
public:
    explicit CJobSubmissionProcessor(IJDFTicketController* ticketController);
    // Removes the request's download folder with a JDF fetched into it and
    // not kept.
    ~CJobSubmissionProcessor() override;

    // Keeps the JDF text, the cache files of parts 2 and later (in part
    // order) and the decoded package; returns 1. The files the stored
    // entry owns leave cachedFiles (see TakeStoredFilesOffPackage).
    int AddMimeComponents(JDF::WString& jdfText, std::vector<std::wstring>& cachedFiles,
                          JDF::MIMEMessage* message) override;

protected:
    enum class EJDFFetch
    {
        Parsed,
        DownloadFailed,
        Unparsable
    };

    // Fetches the JDF a URL names into a folder of this request's own
    // inside the JDF download folder, so that a simultaneous download of the
    // same file name cannot replace it before it is read, and parses it (in
    // the encoding it declares) into the parser. A JDF larger than
    // "Http/MaxTextBodySize" is not read: a failed download.
    EJDFFetch FetchJDF(FileDownLoader& downloader, const std::wstring& url, JDF::JDFParser& parser);
    // Once the request's entry is stored: moves the fetched JDF into the
    // JDF download folder under its own name or, when that is taken, the
    // first free "name_N.ext", never over another file. A JDF not kept
    // leaves with the request's folder.
    void KeepFetchedJDF(const std::wstring& queueEntryID);
    // Removes the JDF KeepFetchedJDF kept, for an entry that was not stored
    // after all.
    void TakeBackKeptJDF();
    // Once the entry and its CONTENT rows are committed: the cache files
    // the rows name leave the package's list given to AddMimeComponents,
    // so that the request keeps them without looking up their owner.
    void TakeStoredFilesOffPackage(const std::vector<ContentTableRecord>& contents);

    IJDFTicketController* m_ticketController;
    JDF::WString m_jdfText;
    std::vector<std::wstring> m_cachedFiles;
    JDF::MIMEMessage* m_mimeMessage = nullptr;

private:
    // The request's list of the package's cache files.
    std::vector<std::wstring>* m_packageFiles = nullptr;
    // Whether a fetched JDF may be read whole: not larger than a text body
    // may be.
    bool FitsTextBound(const std::wstring& path);

    std::unique_ptr<CRequestDownloadFolder> m_downloadFolder;
    std::wstring m_downloadedPath;
    std::wstring m_keptPath;
};
