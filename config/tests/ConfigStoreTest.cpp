/*
 * Runs the process-wide settings store through defaults, typed reads, saves, outside edits,
 * damaged files and closing. The tests open it on a file in the fixture's folder, change settings
 * through the setters or rewrite the file behind its back, and call Flush, which saves pending
 * changes and takes in an outside edit. Where a test checks the result of Flush, true means that
 * an edit was taken in. The outcome is read through the getters, from the raw file text, or from
 * captured log messages. A test that opens the store again closes it first.
 */
#include "ConfigTestFolder.h"
#include "FileWritesFail.h"
#include "LogCapture.h"
#include "ticket/TicketAccessApi.h"

#include <functional>
#include <thread>
#include <utility>
#include <sys/stat.h>

namespace
{
// Puts settings into the root element of the store's file. A key's parts become nested elements,
// so "Listener/Port" is a Port inside a Listener.
std::string Xml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n" + body + "</ticket>\n";
}

TEST_F(ConfigStoreFixture, EverySettingHasItsDefaultWithoutAFile)
{
    Open();
    // std::function lets plain getters share the table with lambdas, which turn a result into int
    // or supply an argument.
    const struct
    {
        const char* name;
        std::function<int()> get;
        int expected;
    } numbers[] = {
        {"ListenPort", ConfigStore::GetListenPort, 8010},
        {"SocketTimeout", ConfigStore::GetSocketTimeout, 10},
        {"SignalDrainSeconds", ConfigStore::GetSignalDrainSeconds, 5},
        {"HeaderTimeout", ConfigStore::GetHeaderTimeout, 30},
        {"MaxTextBodySize", ConfigStore::GetMaxTextBodySize, 256 << 20},
        {"ClientInterfacePort", ConfigStore::GetClientInterfacePort, 8022},
        {"SleepTimeBetweenSocketReads", ConfigStore::GetSleepTimeBetweenSocketReads, 1},
        {"ThreadPoolMin", ConfigStore::GetThreadPoolMin, 5},
        {"ThreadPoolMax", ConfigStore::GetThreadPoolMax, 100},
        {"PrintServerPollInterval", ConfigStore::GetPrintServerPollInterval, 10000},
        {"HTTPDownloadType", ConfigStore::GetHTTPDownloadType, 0},
        {"Language", ConfigStore::GetLanguage, 1033},
        {"LogLevel", ConfigStore::GetLogLevel, 2},
        {"LoggingJDFRequired", ConfigStore::LoggingJDFRequired, 0},
        {"TimedStatusInterval", ConfigStore::TimedStatusInterval, 10},
        {"LoggingJMFRequired", ConfigStore::LoggingJMFRequired, 0},
        {"LoggingSignalsRequired", ConfigStore::LoggingSignalsRequired, 0},
        {"ProgressPercentMaxCount", ConfigStore::GetProgressPercentMaxCount, 5},
        {"ProxyPort", ConfigStore::GetProxyPort, 0},
        {"ProxyAuthenticationFlag", [] { return int(ConfigStore::GetProxyAuthenticationFlag()); }, 0},
        {"IDPattern", [] { return int(ConfigStore::GetIDPattern()); }, 0},
        {"AllowDuplicateJobs", [] { return int(ConfigStore::AllowDuplicateJobs()); }, 0},
        {"NextActionCode", [] { return ConfigStore::GetNextActionCode(7); }, -1},
        {"CorbaCallTimeoutMs", ConfigStore::GetCorbaCallTimeoutMs, 10000},
        {"CorbaStartTimeoutMs", ConfigStore::GetCorbaStartTimeoutMs, 10000},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(n.get(), n.expected) << n.name;

    const std::function<std::wstring()> texts[] = {
        ConfigStore::GetPniUrl,          ConfigStore::GetProxyName,          ConfigStore::GetProxyURL,
        ConfigStore::GetPniCertificatePath, ConfigStore::GetCACertificatePath, ConfigStore::GetClientCertPath,
        ConfigStore::GetClientKeyPath,   ConfigStore::GetDBIPAddr,           ConfigStore::GetClientInterfacePath,
        ConfigStore::GetCacheFolderPath, ConfigStore::GetAgentName,          ConfigStore::GetAgentVersion,
        ConfigStore::GetAgentSenderID,   ConfigStore::GetIntegrationVersionMin,
        ConfigStore::GetIntegrationVersionMax, ConfigStore::GetFileUploadPath,
    };
    // The position is printed because these rows carry no name to tell which getter failed.
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i)
        EXPECT_EQ(texts[i](), L"") << i;
    EXPECT_EQ(ConfigStore::GetFTPDefaultPassword(), L"tolvexirb");
    EXPECT_EQ(ConfigStore::GetCorbaNameService(), "corbaname::127.0.0.1:2809");
    EXPECT_EQ(ConfigStore::GetCorbaEndPoint(), "giop:tcp:127.0.0.1:") << "the connector's objects stay on loopback";
    EXPECT_EQ(ConfigStore::GetCorbaJobServerName(), "QvJobServer");
    // With no change pending and no file on disk, there is nothing to save and nothing to reload.
    EXPECT_FALSE(ConfigStore::Flush(false));
    EXPECT_FALSE(fs::exists(File())) << "reading defaults writes nothing";
}

TEST_F(ConfigStoreFixture, StoredValuesReadBackWithTheirConversions)
{
    OpenOnCopyOf("stored-configuration.xml");
    EXPECT_EQ(ConfigStore::GetListenPort(), 9000);
    EXPECT_FALSE(ConfigStore::AllowDuplicateJobs()) << "a flag is on only for 1";
    EXPECT_TRUE(ConfigStore::GetIDPattern());
    EXPECT_EQ(ConfigStore::LoggingJMFRequired(), 2) << "a level flag comes back unchanged";
    EXPECT_EQ(ConfigStore::LoggingSignalsRequired(), -1);
    EXPECT_EQ(ConfigStore::GetLogLevel(), 3) << "a stored 2.5 rounds";
    EXPECT_EQ(ConfigStore::GetSleepTimeBetweenSocketReads(), 1) << "a text where a number belongs gives the default";
    EXPECT_EQ(ConfigStore::GetThreadPoolMax(), 100) << "an array is no single value";
    EXPECT_EQ(ConfigStore::GetProxyPort(), 3128);
    EXPECT_EQ(ConfigStore::GetProxyURL(), L"http://proxy.example:3128");
    EXPECT_EQ(ConfigStore::GetAgentVersion(), L"");
    // The last letter is stored as the UTF-8 bytes C3 A9. As a signed char C3 is -61, and widening
    // that to a 32-bit wchar_t gives 0xFFFFFFC3.
    EXPECT_EQ(ConfigStore::GetAgentName(), std::wstring(L"caf") + static_cast<wchar_t>(0xFFFFFFC3) +
                                               static_cast<wchar_t>(0xFFFFFFA9))
        << "bytes are widened one by one, as signed characters";
    EXPECT_EQ(ConfigStore::GetLongAttribute(L"Proxy/Port", 5), 3128L);
    // The default passes through int, which keeps the low 32 bits: 5000000000 - 4294967296 =
    // 705032704.
    EXPECT_EQ(ConfigStore::GetLongAttribute(L"Missing/Key", 5000000000L), static_cast<long>(static_cast<int>(5000000000L)))
        << "a default beyond 32 bits does not survive";
    EXPECT_TRUE(ConfigStore::GetBoolAttribute(L"Allow/Duplicate")) << "the generic flag is on for any non-zero";
    EXPECT_FALSE(ConfigStore::GetBoolAttribute(L"Missing/Key"));

    // Wide text goes back byte for byte.
    EXPECT_TRUE(ConfigStore::SetStringAttribute(L"Agent/Version", ConfigStore::GetAgentName()));
    // Narrowing drops the sign bits again, so 0xFFFFFFC3 becomes the byte C3. In the file such a
    // byte stands as the four characters \xC3, which keeps the text plain ASCII.
    ConfigStore::Flush(false);
    EXPECT_NE(Read(File()).find("<Version type=\"string\">caf\\xC3\\xA9</Version>"), std::string::npos);
}

TEST_F(ConfigStoreFixture, SetAgentSenderIDAndFlushWriteExactlyTheExpectedFile)
{
    Open();
    EXPECT_TRUE(ConfigStore::SetAgentSenderID());
    EXPECT_EQ(ConfigStore::GetAgentSenderID(), L"DOR Urezizezo");
    ConfigStore::Flush(false);
    // Comparing the whole text pins down the layout as well as the value: declaration,
    // indentation, type attributes and line ends.
    EXPECT_EQ(Read(File()), Read(fs::path(TEST_DATA_DIR) / "sender-id-expected.xml"));

    // Nothing changed: nothing is written (a write would replace the file).
    struct stat before;
    ASSERT_EQ(stat(File().c_str(), &before), 0);
    EXPECT_FALSE(ConfigStore::Flush(false));
    struct stat after;
    ASSERT_EQ(stat(File().c_str(), &after), 0);
    // The inode is compared and not the modification time, since two quick saves could carry the
    // same time while a replaced file is a different inode.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(ConfigStoreFixture, SettingsReadForEveryAnswerFollowEachChangeOnEveryThread)
{
    Open();
    const auto read = [] { return std::make_pair(ConfigStore::GetAgentSenderID(), ConfigStore::LoggingJMFRequired()); };
    // The thread is joined before the pair is returned, so the result is complete. A new thread
    // has read nothing before, unlike the calling one, so a value kept per thread would show up as
    // a difference between the two.
    const auto readElsewhere = [&read] {
        std::pair<std::wstring, int> seen;
        std::thread([&] { seen = read(); }).join();
        return seen;
    };
    EXPECT_EQ(read(), std::make_pair(std::wstring(), 0));
    EXPECT_EQ(readElsewhere(), std::make_pair(std::wstring(), 0));

    ConfigStore::SetAgentSenderID();
    ConfigStore::SetIntAttribute("Log/JMF", 2);
    EXPECT_EQ(read(), std::make_pair(std::wstring(L"DOR Urezizezo"), 2)) << "a write is read at once";
    ConfigStore::Flush(false);

    EditOutside(Xml("\t<Agent>\n\t\t<SenderID type=\"string\">Edited</SenderID>\n\t</Agent>\n"
                    "\t<Log>\n\t\t<JMF type=\"int\">3</JMF>\n\t</Log>\n"));
    // The new file is already on disk, but the getters answer from memory until a flush looks at
    // the file.
    EXPECT_EQ(read(), std::make_pair(std::wstring(L"DOR Urezizezo"), 2)) << "an edit waits for the flush";
    EXPECT_TRUE(ConfigStore::Flush(false));
    EXPECT_EQ(read(), std::make_pair(std::wstring(L"Edited"), 3)) << "a reload is read at once";
    EXPECT_EQ(readElsewhere(), std::make_pair(std::wstring(L"Edited"), 3));

    ConfigStore::UnInitialize();
    EXPECT_EQ(read(), std::make_pair(std::wstring(), 0)) << "a closed store gives the defaults";
    // Opening again reads the edited file, so the values set before the edit do not come back.
    Open();
    EXPECT_EQ(read(), std::make_pair(std::wstring(L"Edited"), 3));
}

TEST_F(ConfigStoreFixture, OutsideEditIsPickedUpByTheNextFlush)
{
    Open();
    ConfigStore::SetIntAttribute("Listener/Port", 8011);
    ConfigStore::Flush(false);
    // The store's own save must not look like somebody else's edit; otherwise a reload would
    // follow each save.
    EXPECT_FALSE(ConfigStore::Flush(false));

    EditOutside(Xml("\t<Listener>\n\t\t<Port type=\"int\">9100</Port>\n\t</Listener>\n"));
    EXPECT_TRUE(ConfigStore::Flush(false));
    EXPECT_EQ(ConfigStore::GetListenPort(), 9100);
    EXPECT_FALSE(ConfigStore::Flush(false)) << "one reload per edit";

    // With a change pending, the store's change goes on top of the edit.
    ConfigStore::SetLogLevel(4);
    // Three cases meet in one flush. The port is changed only in the edit and becomes 9200, the
    // log level only in the store and stays 4, and the timeout in both, where the store's 30 wins
    // over the edit's 60.
    ConfigStore::SetIntAttribute("Socket/Timeout", 30);
    EditOutside(Xml("\t<Listener>\n\t\t<Port type=\"int\">9200</Port>\n\t</Listener>\n"
                    "\t<Socket>\n\t\t<Timeout type=\"int\">60</Timeout>\n\t</Socket>\n"));
    EXPECT_TRUE(ConfigStore::Flush(false));
    EXPECT_EQ(ConfigStore::GetListenPort(), 9200);
    EXPECT_EQ(ConfigStore::GetLogLevel(), 4);
    EXPECT_EQ(ConfigStore::GetSocketTimeout(), 30);
    // The merged result must reach the file too, or the next start would lose one side of it.
    EXPECT_NE(Read(File()).find("<Port type=\"int\">9200</Port>"), std::string::npos);
    EXPECT_NE(Read(File()).find("<Timeout type=\"int\">30</Timeout>"), std::string::npos);

    // An emptied file never triggers a reload.
    std::ofstream(File(), std::ios::trunc).close();
    // A time one hour ahead makes the file look newer than the last save, so what holds back the
    // reload is that it is empty.
    fs::last_write_time(File(), fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_FALSE(ConfigStore::Flush(false));
    EXPECT_EQ(ConfigStore::GetListenPort(), 9200);
}

TEST_F(ConfigStoreFixture, AnEditMadeWhileTheStoreSavedIsTakenByTheNextFlush)
{
    Open();
    ConfigStore::SetAgentSenderID();
    ConfigStore::Flush(false);
    // A quiet flush first proves that nothing is pending, so the reload below can come only from
    // the edit.
    ASSERT_FALSE(ConfigStore::Flush(false));

    // Written in place before the store took the time of its save: the
    // store reads that same time afterwards.
    const fs::file_time_type saved = fs::last_write_time(File());
    // Writing in place keeps the inode, and the next statement puts the old time back. Neither can
    // give the edit away, so the store has to notice it by something else about the file.
    std::ofstream(File(), std::ios::binary | std::ios::trunc)
        << Xml("\t<Listener>\n\t\t<Port type=\"int\">9100</Port>\n\t</Listener>\n");
    fs::last_write_time(File(), saved);
    EXPECT_TRUE(ConfigStore::Flush(false));
    EXPECT_EQ(ConfigStore::GetListenPort(), 9100);
    EXPECT_FALSE(ConfigStore::Flush(false)) << "one reload per edit";
}

TEST_F(ConfigStoreFixture, AFirstSaveThatLeftNoTimeToReadStillLetsEditsBeNoticed)
{
    Open();
    ConfigStore::SetLogLevel(4);
    // An emptied store's save removes its file: there is no time to read,
    // as when an edit empties the file just as the store saves.
    ASSERT_TRUE(ConfigStore::GetConfigInstance(false)->pfnSOperation(
        ConfigStore::GetConfigInstance(false)->hSTicket, STICKET_OP_CLEAR, nullptr));
    ConfigStore::Flush(true);
    // If a file were left here, the store could have a time to compare with and the case under
    // test would not arise.
    ASSERT_FALSE(fs::exists(File()));

    std::ofstream(File(), std::ios::binary) << Xml("\t<Listener>\n\t\t<Port type=\"int\">9100</Port>\n\t</Listener>\n");
    // A file that appears where the store knew of none counts as an edit.
    EXPECT_TRUE(ConfigStore::Flush(false));
    EXPECT_EQ(ConfigStore::GetListenPort(), 9100);
}

TEST_F(ConfigStoreFixture, EditThatDoesNotReadWholeIsRefusedAndTheNextGoodOneTaken)
{
    // The order matters: the port comes first, the level and the pass phrase after it. A text cut
    // before the level still holds a whole port, and one cut inside the port leaves 91 of 9100,
    // which would pass as a number. Both must be refused as a whole and not read as far as they
    // go.
    const std::string good = Xml("\t<Listener>\n\t\t<Port type=\"int\">9100</Port>\n\t</Listener>\n"
                                 "\t<Log>\n\t\t<Level type=\"int\">5</Level>\n\t</Log>\n"
                                 "\t<Pni>\n\t\t<ClientKeyPassPhrase type=\"string\">hush-4711</ClientKeyPassPhrase>\n"
                                 "\t</Pni>\n");
    const std::string utf16 = "\xFF\xFE<\0t\0i\0c\0k\0e\0t\0>\0<\0/\0t\0i\0c\0k\0e\0t\0>\0";
    const struct
    {
        const char* name;
        std::string text;
        const wchar_t* reason;
    } edits[] = {
        {"cut half-way", good.substr(0, good.find("<Level")), L"not well-formed"},
        {"cut inside a value", good.substr(0, good.find("9100") + 2), L"not well-formed"},
        {"not XML", "Listener/Port=9300\n", L"not well-formed"},
        {"UTF-16", utf16, L"not well-formed"},
        {"a key twice", Xml("\t<Listener>\n\t\t<Port type=\"int\">9300</Port>\n\t\t<Port type=\"int\">9400</Port>\n"
                            "\t</Listener>\n"),
         L"\"Listener/Port\" is given more than once"},
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        // Each case starts from the good file, since the case before left the mended one behind.
        std::ofstream(File(), std::ios::binary | std::ios::trunc) << good;
        Open();
        ASSERT_EQ(ConfigStore::GetListenPort(), 9100);
        ConfigStore::Flush(true);

        // The capture starts once the good file is loaded, so the messages counted below belong to
        // the refused edit.
        CLogCapture log;
        EditOutside(edit.text);
        EXPECT_FALSE(ConfigStore::Flush(false));
        // The second flush meets the same bad file. It must refuse it again without a second
        // message, which the count of refusals below checks.
        EXPECT_FALSE(ConfigStore::Flush(false));
        EXPECT_EQ(ConfigStore::GetListenPort(), 9100);
        EXPECT_EQ(ConfigStore::GetLogLevel(), 5) << "settings after the damage stay too";
        EXPECT_EQ(ConfigStore::GetClientKeyPassPhrase(), "hush-4711");
        EXPECT_FALSE(fs::exists(m_folder / "configuration.xml.bad")) << "nothing was read, nothing is kept";
        int refusals = 0;
        for (const std::wstring& line : log.Messages())
        {
            if (line.find(L"not taken in") != std::wstring::npos)
            {
                ++refusals;
                EXPECT_NE(line.find(edit.reason), std::wstring::npos) << line;
            }
            // The pass phrase is part of the text that was cut or replaced, so a message quoting
            // the file or the kept settings could reveal it.
            EXPECT_EQ(line.find(L"hush-4711"), std::wstring::npos) << "a secret in the log: " << line;
        }
        EXPECT_EQ(refusals, 1) << "said once per edit";

        // The mend, even within the second of the refused edit, is taken.
        const fs::file_time_type refused = fs::last_write_time(File());
        // The mend is given the time of the refused edit, so a store that remembered a refusal by
        // time alone would pass it over.
        std::ofstream(File(), std::ios::binary | std::ios::trunc)
            << Xml("\t<Listener>\n\t\t<Port type=\"int\">9500</Port>\n\t</Listener>\n");
        fs::last_write_time(File(), refused);
        EXPECT_TRUE(ConfigStore::Flush(false));
        EXPECT_EQ(ConfigStore::GetListenPort(), 9500);
        // The mended file has no level, so the default 2 returns. With no change pending, a reload
        // replaces the old settings and the earlier 5 does not linger.
        EXPECT_EQ(ConfigStore::GetLogLevel(), 2);
        ConfigStore::UnInitialize();
    }
}

TEST_F(ConfigStoreFixture, SettingGivenTwiceInTheStartingFileIsSaidAndTakesItsDefault)
{
    std::ofstream(File(), std::ios::binary)
        << Xml("\t<Listener>\n\t\t<Port type=\"int\">9100</Port>\n\t\t<Port type=\"int\">9200</Port>\n"
               "\t</Listener>\n\t<Log>\n\t\t<Level type=\"int\">4</Level>\n\t</Log>\n");
    // The capture has to exist before the store opens, or a message logged during loading would be
    // missed.
    CLogCapture log;
    Open();
    // At opening there are no earlier good settings to fall back on, so the file is not refused as
    // a running store refuses such an edit. The doubled key alone is dropped: neither 9100 nor
    // 9200 is used, but the default 8010.
    EXPECT_EQ(ConfigStore::GetListenPort(), 8010);
    EXPECT_EQ(ConfigStore::GetLogLevel(), 4) << "the other settings are read";
    EXPECT_TRUE(log.Contains(L"the setting \"Listener/Port\" is given more than once")) << "not silently";
}

TEST_F(ConfigStoreFixture, FailedSaveKeepsTheChangesForTheNextFlush)
{
    Open();
    ConfigStore::SetLogLevel(5);
    {
        // Writes fail as long as this object lives. The block ends before the second flush, which
        // can then succeed.
        CFileWritesFail full;
        ConfigStore::Flush(false);
    }
    // A failed first save leaves no partial file that a later start could take for settings.
    EXPECT_FALSE(fs::exists(File()));
    ConfigStore::Flush(false);
    EXPECT_NE(Read(File()).find("<Level type=\"int\">5</Level>"), std::string::npos);
}

TEST_F(ConfigStoreFixture, HandEditWhileTheStoreRunsSurvivesTheStop)
{
    OpenOnCopyOf("stored-configuration.xml");
    // What every start does: a change that is written at the stop.
    ASSERT_TRUE(ConfigStore::SetAgentSenderID());
    // The sender ID is still only in memory, so this text lacks it. The edit below is built on the
    // old text, as by somebody who opened the file before the store saved.
    const std::string edited = Read(File());
    const size_t end = edited.rfind("</ticket>");
    ASSERT_NE(end, std::string::npos);
    EditOutside(edited.substr(0, end) + "\t<Log>\n\t\t<JDF type=\"int\">1</JDF>\n\t</Log>\n</ticket>\n");
    // Closing has to merge like a flush. Writing the store's own settings over the file would lose
    // the added Log/JDF, and keeping just the edit would lose the sender ID.
    EXPECT_TRUE(ConfigStore::UnInitialize());
    // Opening again makes the checks read what reached the disk and not what was in memory.
    ASSERT_TRUE(ConfigStore::Initialize(File().wstring()));
    EXPECT_EQ(ConfigStore::LoggingJDFRequired(), 1) << "the hand edit survives";
    EXPECT_EQ(ConfigStore::GetAgentSenderID(), L"DOR Urezizezo");
    EXPECT_EQ(ConfigStore::GetListenPort(), 9000);
}

TEST_F(ConfigStoreFixture, PrivateFileKeepsItsModeThroughStartsFlushesAndDamage)
{
    // Both texts break off after a complete port element, so opening can still recover 9000 from
    // the first and 9001 from the second.
    const std::string damage[] = {"<ticket><Listener><Port type=\"int\">9000</Port>",
                                  "<ticket><Listener><Port type=\"int\">9001</Port></Listener><DB"};
    fs::copy_file(fs::path(TEST_DATA_DIR) / "stored-configuration.xml", File());
    fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
    for (const std::string& damaged : damage)
    {
        Open();
        // A pending change makes the flush really write, since without one the file and its mode
        // would stay untouched. In the second round the sender ID is missing again, because the
        // damaged text did not hold it.
        ASSERT_TRUE(ConfigStore::SetAgentSenderID());
        ConfigStore::Flush(false);
        EXPECT_EQ(ModeOf(File()), 0600u) << "after a flush";
        ConfigStore::UnInitialize();
        EXPECT_EQ(ModeOf(File()), 0600u) << "after a stop";

        // Truncating in place keeps the mode, so the damaged file is still 0600 when the store
        // opens it.
        std::ofstream(File(), std::ios::binary | std::ios::trunc) << damaged;
        Open();
        // The loop variable is a reference into the array, so the pointer difference is the index:
        // 9000 + 0, then 9000 + 1. A loop over copies would break this.
        EXPECT_EQ(ConfigStore::GetListenPort(), 9000 + (&damaged - damage));
        ConfigStore::SetLogLevel(4);
        ConfigStore::Flush(false);
        EXPECT_EQ(ModeOf(File()), 0600u) << "after a damaged load";
        ConfigStore::UnInitialize();
    }
    // The damaged text is kept byte for byte, and the first copy is not overwritten by the second.
    // The copies need the private mode too, as they can hold the same passwords.
    EXPECT_EQ(Read(m_folder / "configuration.xml.bad"), damage[0]);
    EXPECT_EQ(Read(m_folder / "configuration.xml.bad.1"), damage[1]) << "a second damage keeps a second copy";
    EXPECT_EQ(ModeOf(m_folder / "configuration.xml.bad"), 0600u);
    EXPECT_EQ(ModeOf(m_folder / "configuration.xml.bad.1"), 0600u);

    // A new file holds passwords too: only its owner reads it.
    fs::remove(File());
    Open();
    ConfigStore::SetStringAttribute("DB/Password", L"secret");
    ConfigStore::Flush(false);
    EXPECT_EQ(ModeOf(File()), 0600u);
}

TEST_F(ConfigStoreFixture, ConfigFolderIsAbsoluteAndFixedWhenTheStoreOpens)
{
    const fs::path before = fs::current_path();
    fs::current_path(m_folder);
    ASSERT_TRUE(ConfigStore::Initialize(L"configuration.xml"));
    // The working directory is changed back before the folder is asked for, so a relative path
    // resolved that late would give the wrong folder.
    fs::current_path(before);
    EXPECT_EQ(ConfigStore::GetConfigFolder(), m_folder.string());
}

TEST_F(ConfigStoreFixture, ClosedStoreGivesDefaultsAndRefusesChanges)
{
    Open();
    ConfigStore::SetIntAttribute("Listener/Port", 9000);
    EXPECT_TRUE(ConfigStore::UnInitialize());
    EXPECT_NE(Read(File()).find("9000"), std::string::npos) << "closing writes unsaved changes";
    EXPECT_EQ(ConfigStore::GetConfigInstance(false), nullptr);
    // The file holds 9000, yet a closed store answers with the built-in default and does not go
    // back to the file.
    EXPECT_EQ(ConfigStore::GetListenPort(), 8010);
    // The refusal is reported by the return value, so a caller can tell that the change was not
    // kept.
    EXPECT_FALSE(ConfigStore::SetIntAttribute("Listener/Port", 1));
    EXPECT_FALSE(ConfigStore::SetAgentSenderID());
    EXPECT_FALSE(ConfigStore::Flush(true));
}
} // namespace
