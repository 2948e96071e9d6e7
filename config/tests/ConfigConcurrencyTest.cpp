/*
 * Checks that reads stay whole while the store replaces its ticket. Six threads read two settings
 * in a loop while the test's own thread edits the file 200 times and flushes after each edit. A
 * value that belongs to neither version of the file is counted as bad.
 */
#include "ConfigTestFolder.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
std::string Configuration(int port, const std::string& name)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n\t<Agent>\n\t\t<Name type=\"string\">" + name +
           "</Name>\n\t</Agent>\n\t<Listener>\n\t\t<Port type=\"int\">" + std::to_string(port) +
           "</Port>\n\t</Listener>\n</ticket>\n";
}

// Readers on many threads while another thread edits the file and flushes,
// so that the store reloads its ticket under them again and again.
TEST_F(ConfigStoreFixture, ReadersNeverSeeATornStoreWhileItReloads)
{
    std::ofstream(File(), std::ios::binary) << Configuration(1000, "first");
    Open();
    // Saving once makes the store remember the file's time; while that is 0, ChangedOnDisk reports
    // no change.
    ConfigStore::Flush(true);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 6; ++r)
    {
        readers.emplace_back([&, r] {
            while (!stop)
            {
                const int port = ConfigStore::GetListenPort();
                const std::wstring name = ConfigStore::GetAgentName();
                // The two values come from separate locked reads, so a reload may fall between
                // them; each is checked alone, not as a pair.
                if ((port != 1000 && port != 2000) || (name != L"first" && name != L"second"))
                    ++bad;
                if (r == 0)
                    ConfigStore::SetIntAttribute("Log/Level", 3);
                ++reads;
            }
        });
    }

    int reloads = 0;
    for (int round = 0; round < 200; ++round)
    {
        EditOutside(round % 2 == 0 ? Configuration(2000, "second") : Configuration(1000, "first"));
        // True only when the ticket was replaced; a plain save returns false.
        reloads += ConfigStore::Flush(false) ? 1 : 0;
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(bad, 0);
    EXPECT_GT(reloads, 100);
    EXPECT_GT(reads, 0);
}
} // namespace
