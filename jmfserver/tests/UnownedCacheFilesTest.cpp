/*
 * Exercises the removal of cache files that no CONTENT row names, on real files in a scratch
 * folder and with rows held in memory. The fixture's CContentRows stands in for the database: a
 * test adds rows, clears its answers flag to take the database away, and reads its query count.
 * Two routes lead to a removal, the files of a package that was just handled and a sweep of the
 * whole folder at a start. Files that could not be checked are remembered by the
 * CUnownedCacheFiles object, so the order of calls on one object matters.
 */
#include "UnownedCacheFiles.h"

#include "DataProviders.h"
#include "LogCapture.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
// CONTENT rows as paths, and a database that may be away.
class CContentRows : public IContentDataProvider
{
public:
    // While this is false both queries return false and add nothing to stored, but they are still
    // counted. An empty result is then no proof that a file has no owner.
    bool answers = true;
    int queries = 0;
    std::vector<ContentTableRecord> rows;

    void Add(const std::wstring& cached, const std::wstring& preview = std::wstring())
    {
        ContentTableRecord row;
        row.m_cachedFilePath = cached;
        row.m_previewCachedFilePath = preview;
        rows.push_back(row);
    }

    bool GetStoredCachedFiles(const std::vector<std::wstring>& paths, std::set<std::wstring>& stored) override
    {
        ++queries;
        // Compares the whole path as text and looks at the cached file only, not at the preview.
        for (const std::wstring& path : paths)
            for (const ContentTableRecord& row : rows)
                if (answers && row.m_cachedFilePath == path)
                    stored.insert(path);
        return answers;
    }
    bool GetStoredFileNames(const std::vector<std::wstring>& names, std::set<std::wstring>& stored) override
    {
        ++queries;
        std::set<std::wstring> named;
        // Compares file names without their folder, and counts previews as well. A row written
        // with another spelling of the folder therefore still protects its file.
        for (const ContentTableRecord& row : rows)
            for (const std::wstring& path : {row.m_cachedFilePath, row.m_previewCachedFilePath})
                named.insert(fs::path(path).filename().wstring());
        for (const std::wstring& name : names)
            if (answers && named.count(name) > 0)
                stored.insert(name);
        return answers;
    }

    // The remaining calls of the interface report failure. Rows reach these tests only through
    // Add.
    int GetContentId(const std::wstring&, const std::wstring&) override { return -1; }
    bool AddRecord(ContentTableRecord*) override { return false; }
    bool DeleteRecord(int) override { return false; }
    bool GetRecord(int, ContentTableRecord*) override { return false; }
    bool GetRecords(const std::wstring&, std::vector<ContentTableRecord>&) override { return false; }
    bool UpdateRecord(int, const ContentTableRecord&) override { return false; }
    bool GetUncachedRecords(std::vector<ContentTableRecord>&) override { return false; }
};

class UnownedCacheFilesTest : public ::testing::Test
{
protected:
    // m_files keeps working with the address of m_rows, so m_rows has to stay declared before it:
    // members are built in that order and destroyed in reverse.
    UnownedCacheFilesTest() : m_files(&m_rows, Logger::Initialise()) { fs::create_directory(Cache()); }

    fs::path Cache() const { return m_scratch.Path() / "cache"; }
    std::wstring Folder() const { return Cache().wstring(); }
    // A file of the cache folder by the name the decoder gives it.
    std::wstring File(const std::string& name) const { return Folder() + L"/" + fs::path(name).wstring(); }
    static std::wstring WriteAt(const fs::path& path)
    {
        std::ofstream(path) << "%PDF";
        return path.wstring();
    }
    // A file of the cache folder.
    std::wstring Write(const std::string& name) const { return WriteAt(Cache() / name); }

    CScratchFolder m_scratch;
    CContentRows m_rows;
    CUnownedCacheFiles m_files;
};
} // namespace

TEST_F(UnownedCacheFilesTest, ThePackagesFilesNoRowNamesAreRemovedAndTheOwnedStay)
{
    const std::wstring owned = Write("1_1.pdf");
    const std::wstring refused = Write("1_2.pdf");
    m_rows.Add(owned);
    // Both files are handed over as one package, and only the one without a row goes.
    m_files.RemovePackageFiles({owned, refused});
    EXPECT_TRUE(fs::exists(owned));
    EXPECT_FALSE(fs::exists(refused));
}

TEST_F(UnownedCacheFilesTest, FilesWhoseOwnerCannotBeReadAreKeptUntilALaterPackageFindsTheDatabase)
{
    const std::wstring refused = Write("2_1.pdf");
    const std::wstring stored = Write("2_2.pdf");
    m_rows.answers = false;
    CLogCapture log;
    m_files.RemovePackageFiles({refused});
    // The second call must not drop what the first one kept: both files are still waiting when the
    // database returns.
    m_files.RemovePackageFiles({stored});
    EXPECT_TRUE(fs::exists(refused));
    EXPECT_TRUE(fs::exists(stored));
    EXPECT_TRUE(log.Contains(L"Cache file " + refused + L" kept: whether an entry owns it could not be read"));

    // The second package was stored before the database went away.
    m_rows.answers = true;
    m_rows.Add(stored);
    log.Clear();
    // A package without files of its own is enough to have the kept files checked again. Of the
    // two, stored has a row by now, so one removal is logged.
    m_files.RemovePackageFiles({});
    EXPECT_FALSE(fs::exists(refused));
    EXPECT_TRUE(fs::exists(stored));
    EXPECT_TRUE(log.Contains(L"1 cache files kept earlier are removed: no entry owns them"));
    // Checked once: the owned file is not asked for again.
    const int queries = m_rows.queries;
    m_files.RemovePackageFiles({});
    // The empty package still makes one query, so the count rises by exactly one.
    EXPECT_EQ(queries + 1, m_rows.queries);
}

TEST_F(UnownedCacheFilesTest, AStartRemovesOnlyTheCacheFilesOfTheFolderThatNoRowNames)
{
    // Only names of the form number, underscore, number and lower-case ".pdf" are candidates.
    // Anything else stays even though no row names it.
    const struct
    {
        const char* name;
        bool stays;
    } files[] = {
        {"3_1.pdf", false},  // no row
        {"3_2.pdf", true},   // a row by the whole path
        {"3_3.pdf", true},   // a row of a run whose folder was written another way
        {"3_4.pdf", true},   // a preview row
        {"3_5.PDF", true},   // not a cache file's name
        {"page.pdf", true},  // nor this
        {"3_6.pdf.x", true}, // nor this
    };
    for (const auto& file : files)
        Write(file.name);
    m_rows.Add(File("3_2.pdf"));
    // The folder part matches neither the real folder nor its spelling, so only the file name can
    // save 3_3.pdf.
    m_rows.Add(L"/elsewhere/./cache//3_3.pdf");
    m_rows.Add(L"/front/a.pdf", File("3_4.pdf"));
    // A link, a folder and a subfolder's file under cache file names, and a
    // file beside the folder.
    const std::wstring outside = WriteAt(m_scratch.Path() / "3_7.pdf");
    // The link has a candidate's name, but neither it nor its target may go. The same holds for
    // the folder 3_9.pdf, and 3_10.pdf shows that subfolders are not entered.
    fs::create_symlink(outside, Cache() / "3_8.pdf");
    fs::create_directory(Cache() / "3_9.pdf");
    fs::create_directory(Cache() / "sub");
    const std::wstring nested = WriteAt(Cache() / "sub" / "3_10.pdf");

    CLogCapture log;
    m_files.RemoveLeftInFolder(Folder());
    for (const auto& file : files)
        EXPECT_EQ(file.stays, fs::exists(Cache() / file.name)) << file.name;
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(Cache() / "3_8.pdf"));
    EXPECT_TRUE(fs::is_directory(Cache() / "3_9.pdf"));
    EXPECT_TRUE(fs::exists(nested));
    // Of everything laid out above only 3_1.pdf is removed, which makes the count 1.
    EXPECT_TRUE(log.Contains(L"The cache folder \"" + Folder() + L"\" is checked: 1 files no entry owns removed"));
}

TEST_F(UnownedCacheFilesTest, AFolderOfManyFilesIsCheckedByNameAlone)
{
    for (int n = 0; n < 1200; ++n)
    {
        const std::wstring file = Write("5_" + std::to_string(n) + ".pdf");
        // The numbers 7, 107 and so on up to 1107 get no row, so 12 of the 1200 files have to go.
        if (n % 100 != 7)
            m_rows.Add(file);
    }
    m_files.RemoveLeftInFolder(Folder());
    for (int n = 0; n < 1200; ++n)
        ASSERT_EQ(n % 100 != 7, fs::exists(Cache() / ("5_" + std::to_string(n) + ".pdf"))) << n;
    // All names are asked for in one query. Asking file by file would count 1200.
    EXPECT_EQ(1, m_rows.queries);
}

TEST_F(UnownedCacheFilesTest, AStartWhileTheDatabaseIsAwayKeepsTheFilesForALaterPackage)
{
    const std::wstring owned = Write("4_1.pdf");
    const std::wstring left = Write("4_2.pdf");
    m_rows.Add(owned);
    m_rows.answers = false;
    // The trailing slash is deliberate input: the kept paths must still lead to the right files
    // and rows when they are checked later.
    m_files.RemoveLeftInFolder(Folder() + L"/");
    EXPECT_TRUE(fs::exists(owned));
    EXPECT_TRUE(fs::exists(left));

    m_rows.answers = true;
    // Files kept by a sweep wait in the same way as those of a package, so the next package
    // settles them without another sweep.
    m_files.RemovePackageFiles({});
    EXPECT_TRUE(fs::exists(owned));
    EXPECT_FALSE(fs::exists(left));
}

TEST_F(UnownedCacheFilesTest, TheRootOrAFolderThatCannotBeReadIsNeverSwept)
{
    // An empty path, the root in two spellings and a missing folder are all turned down with a log
    // line that repeats the folder as it was given.
    for (const std::wstring& folder : {std::wstring(), std::wstring(L"/"), std::wstring(L"//"),
                                       (m_scratch.Path() / "missing").wstring()})
    {
        CLogCapture log;
        m_files.RemoveLeftInFolder(folder);
        EXPECT_TRUE(log.Contains(L"The cache folder \"" + folder + L"\" is not checked")) << folder;
    }
    // The folder is turned down before the database is asked, so no query is counted for any of
    // the four.
    EXPECT_EQ(0, m_rows.queries);
}
