// Events per second from the job-server double through the adapter
// service hosted in this process to its handleSubscription, against the
// double delivering the same events straight to a subscriber of this
// process, in one run (medians of 5 rounds each). Starts its own omniNames
// and double in a folder of its own under the system's temporary folder.
// Run by hand: build/bin/printerlink_bench [events per round].

#include "CorbaManager.h"
#include "EventText.h"
#include "QvAdapter.h"
#include "QvCorbaServer.h"
#include "QvWare.h"
#include "TestJobServer.h"

#include "ConfigStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Counts what arrives and tells the waiting round when all have.
class CCounter
{
public:
    void Arrived()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (++m_count >= m_expected)
            m_done.notify_all();
    }
    void Expect(long expected)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_count = 0;
        m_expected = expected;
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_done.wait_for(lock, std::chrono::seconds(120), [this] { return m_count >= m_expected; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    long m_count = 0;
    long m_expected = 0;
};

CCounter g_hosted;
CCounter g_direct;

class CCountingAdapter : public Qv::Adapter
{
public:
    void handleSubscription(const CORBA::Any&, unsigned int) override { g_hosted.Arrived(); }
};

class CCountingSubscriber : public POA_QvORB::Subscriber
{
public:
    void receiveSubscription(const CORBA::Any&, CORBA::ULong) override { g_direct.Arrived(); }
};

bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null").c_str()) == 0;
}

// Events per second of one round: count events emitted through the
// control until counter has seen them all.
double Round(QvJobServerDouble::Control_ptr control, CCounter& counter, long count)
{
    CORBA::Any event;
    CORBA::ULong type = 0;
    std::string error;
    BuildEvent("TicketStateChanged", {"status=3", "jobId=7"}, event, type, error);
    counter.Expect(count);
    const auto start = Clock::now();
    for (long i = 0; i < count; ++i)
        control->emit(event, type);
    if (!counter.Wait())
        return 0.0;
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 20000;
    const std::string pattern = (fs::temp_directory_path() / "printerlink-bench.XXXXXX").string();
    std::vector<char> folderName(pattern.begin(), pattern.end());
    folderName.push_back('\0');
    if (count <= 0 || mkdtemp(folderName.data()) == nullptr)
        return 2;
    const fs::path folder = folderName.data();
    const fs::path names = folder / "omninames";
    const fs::path jobServer = folder / "qvjobserver";
    setenv("QVORB_NAMES_DIR", names.c_str(), 1);
    setenv("QVJOBSERVER_DIR", jobServer.c_str(), 1);
    setenv("OMNIORB_CONFIG", (names / "omniORB.cfg").c_str(), 1);

    int result = 1;
    if (Run(std::string("bash '") + OMNINAMES_SCRIPT + "' fresh '" + names.string() + "'") &&
        Run(std::string("bash '") + QVJOBSERVER_SCRIPT + "' start '" + jobServer.string() + "' '" + QVJOBSERVERD +
            "' '" + names.string() + "'") &&
        TestJobServer::OpenConfiguration(folder.string(), 10000))
    {
        QvJobServerDouble::Control_var control = TestJobServer::ResetControl();
        Qv::CorbaServer<CCountingAdapter>("QvAdapterBench", "NameService", QV_WARE_DEFAULT_CONTEXT).registerServer();
        CCorbaManager::getInstance("QvAdapterBench");

        auto* subscriber = new CCountingSubscriber;
        PortableServer::POA_var poa = subscriber->_default_POA();
        PortableServer::ObjectId_var id = poa->activate_object(subscriber);
        CORBA::Object_var object = poa->id_to_reference(id);
        QvORB::Subscriber_var directSubscriber = QvORB::Subscriber::_narrow(object);
        CORBA::Object_var jobServerObject = TestJobServer::Resolve("QvJobServer");
        QvORB::Adapter_var jobServerAdapter = QvORB::Adapter::_narrow(jobServerObject);

        // The hosted service alone subscribed, then the direct subscriber
        // alone.
        std::vector<double> hosted;
        std::vector<double> straight;
        for (int round = 0; round < 5; ++round)
            hosted.push_back(Round(control, g_hosted, count));
        QvJobServerDouble::SubscriberSequence_var subscribers = control->subscribers();
        for (CORBA::ULong i = 0; i < subscribers->length(); ++i)
            jobServerAdapter->unsubscribe(subscribers[i].listener);
        jobServerAdapter->subscribe(directSubscriber, 0x0FFFFFFF, 0, "bench");
        for (int round = 0; round < 5; ++round)
            straight.push_back(Round(control, g_direct, count));

        const double viaService = Median(hosted);
        const double direct = Median(straight);
        std::printf("events per round: %ld (medians of 5 rounds)\n", count);
        std::printf("double -> hosted adapter service -> handleSubscription: %.0f events/s\n", viaService);
        std::printf("double -> subscriber of this process:                    %.0f events/s\n", direct);
        std::printf("ratio hosted/direct: %.2f\n", direct > 0 ? viaService / direct : 0.0);
        CCorbaManager::deleteInstance();
        result = viaService > 0 && direct > 0 ? 0 : 1;
    }
    Run(std::string("bash '") + QVJOBSERVER_SCRIPT + "' stop '" + jobServer.string() + "'");
    Run(std::string("bash '") + OMNINAMES_SCRIPT + "' stop '" + names.string() + "'");
    ConfigStore::UnInitialize();
    if (folder.filename().string().rfind("printerlink-bench.", 0) == 0)
        fs::remove_all(folder);
    return result;
}
