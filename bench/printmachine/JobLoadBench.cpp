// Jobs of one content file loaded per second through the machine object's
// LoadJob (properties, staging, import, id map and id-map file) against
// the double's Import called straight through the stubs with the same
// properties, in one run (medians of 5 rounds each). Starts its own
// omniNames and double in a folder of its own under the system's temporary
// folder, which is also the working directory (id-map files) and holds the
// download folder. Standard output (the adapter's property dumps) goes to
// /dev/null; the figures go to standard error. Then the heap each printed
// job keeps while the printer keeps it: jobs converted from the fixture
// ticket loaded, their printer jobs left on the printer.
// Run by hand: build/bin/printmachine_load_bench [jobs per round].

#include "ConfigStore.h"
#include "IJDFToJobConverter.h"
#include "MachineFactories.h"
#include "MarloMachine.h"
#include "MarloMachineJob.h"
#include "TestJobServer.h"
#include "jdf/JDF.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null").c_str()) == 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A converted job of one content file, as the converter leaves it.
CMarloMachineJob* OneFileJob(const fs::path& file, int number)
{
    auto* job = new CMarloMachineJob;
    job->m_queueEntryId = L"Q" + std::to_wstring(number);
    job->m_properties = {{"EnableFastImport", "false"}, {"Copies", "1"}, {"Url", "http://www.zql-printers.example/"}};
    job->m_contentFileCount = 1;
    job->m_contentFiles.reset(new wxFileName[1]);
    job->m_contentFiles[0] = wxFileName(wxString(file.string()));
    job->m_runIds.reset(new std::wstring[1]);
    job->m_jobName = L"Bench job";
    return job;
}

double LoadRound(IMachine* machine, const fs::path& file, int count, int& next)
{
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i, ++next)
    {
        std::wstring entry = L"Q" + std::to_wstring(next);
        if (!machine->LoadJob(OneFileJob(file, next), entry))
            return 0.0;
    }
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

double ImportRound(QvORB::Adapter_ptr jobServer, const QvORB::ModuleBase::StringPairSequence& properties,
                   const QvORB::Adapter::InkCounts& counts, int count)
{
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
    {
        if (jobServer->Import(properties, counts) <= 0)
            return 0.0;
    }
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

// Heap bytes kept per job loaded from the fixture ticket, converted as the
// submission converts it; 0 when a job was not loaded.
double KeptBytesPerJob(IMachine* machine, const fs::path& file, int count, int& next)
{
    JDF::JDFParser parser;
    if (!parser.Parse(JDF::WString(std::wstring(TICKET_FILE))))
        return 0.0;
    JDF::JDFNode ticket = parser.GetDocument().GetJDFRoot();
    std::unique_ptr<IJDFToJobConverter> converter(CreateJDFToMarloJobConverter());
    ContentFileMap files;
    AddContentFile(files, wxFileName(wxString(file.string())), L"run-0");
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < count; ++i, ++next)
    {
        std::wstring entry = L"Q" + std::to_wstring(next);
        IDeviceJob* job = converter->ConvertJDFToMachineJob(ticket, entry, L"bench", false, true, files, L"");
        if (job == nullptr || !machine->LoadJob(job, entry))
            return 0.0;
    }
    return (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before)) / count;
}
} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    std::string pattern = (fs::temp_directory_path() / "printmachine-load-bench.XXXXXX").string();
    // Ids are 16 bits: ten rounds and the kept jobs must stay below 32767
    // imports.
    if (count <= 0 || count > 3000 || mkdtemp(pattern.data()) == nullptr)
        return 2;
    const fs::path folder = pattern;
    const fs::path names = folder / "omninames";
    const fs::path jobServer = folder / "qvjobserver";
    const fs::path downloads = folder / "downloads";
    setenv("QVORB_NAMES_DIR", names.c_str(), 1);
    setenv("QVJOBSERVER_DIR", jobServer.c_str(), 1);
    setenv("OMNIORB_CONFIG", (names / "omniORB.cfg").c_str(), 1);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    std::freopen("/dev/null", "w", stdout);

    int result = 1;
    if (Run(std::string("bash '") + OMNINAMES_SCRIPT + "' fresh '" + names.string() + "'") &&
        Run(std::string("bash '") + QVJOBSERVER_SCRIPT + "' start '" + jobServer.string() + "' '" + QVJOBSERVERD +
            "' '" + names.string() + "'") &&
        TestJobServer::OpenConfiguration(folder.string(), 10000))
    {
        ConfigStore::SetStringAttribute("DownloadPath/Path", downloads.wstring());
        fs::create_directories(downloads / "Q0");
        const fs::path file = downloads / "Q0" / "print.rtl";
        std::ofstream(file) << "RTL";
        QvJobServerDouble::Control_var control = TestJobServer::ResetControl();

        IMachine* machine = CreateMarloMachine(nullptr);
        std::wstring user, password;
        std::list<std::wstring> devices{L"Printer-1"};
        int next = 1;
        if (machine->Login(user, password, devices) && LoadRound(machine, file, 1, next) > 0)
        {
            // The properties LoadJob sent, sent again straight.
            QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
            const QvJobServerDouble::ImportRecord sample = imports[0];
            CORBA::Object_var object = TestJobServer::Resolve("QvJobServer");
            QvORB::Adapter_var straight = QvORB::Adapter::_narrow(object);

            std::vector<double> loaded;
            std::vector<double> imported;
            for (int round = 0; round < 5; ++round)
            {
                loaded.push_back(LoadRound(machine, file, count, next));
                imported.push_back(ImportRound(straight, sample.properties, sample.counts, count));
            }
            const double viaMachine = Median(loaded);
            const double direct = Median(imported);
            std::fprintf(stderr, "jobs per round: %d (medians of 5 rounds)\n", count);
            std::fprintf(stderr, "LoadJob (one content file):        %.0f jobs/s\n", viaMachine);
            std::fprintf(stderr, "Import through the stubs directly: %.0f imports/s\n", direct);
            std::fprintf(stderr, "ratio LoadJob/Import: %.4f\n", direct > 0 ? viaMachine / direct : 0.0);
            const double kept = KeptBytesPerJob(machine, file, 2000, next);
            std::fprintf(stderr, "heap kept per printed job (2,000 jobs of the fixture ticket): %.0f bytes\n", kept);
            result = viaMachine > 0 && direct > 0 && kept > 0 ? 0 : 1;
        }
        delete machine;
    }
    Run(std::string("bash '") + QVJOBSERVER_SCRIPT + "' stop '" + jobServer.string() + "'");
    Run(std::string("bash '") + OMNINAMES_SCRIPT + "' stop '" + names.string() + "'");
    ConfigStore::UnInitialize();
    fs::current_path(previous);
    if (folder.filename().string().rfind("printmachine-load-bench.", 0) == 0)
        fs::remove_all(folder);
    return result;
}
