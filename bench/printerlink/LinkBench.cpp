/*
 * Gives the printer link benchmarks their services and their way of timing a round. After
 * CServices has started the processes, a round arms a CCounter with Expect, emits its events and
 * blocks in Wait, while incoming CORBA calls report to Arrived. The counter's mutex guards both
 * numbers, since arrivals and the waiting round may be on different threads.
 */
#include "LinkBench.h"

#include "ConfigStore.h"
#include "TestJobServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <unistd.h>

namespace fs = std::filesystem;

namespace LinkBench
{
namespace
{
// True only for exit status 0. Standard output is dropped, but the scripts' error output still
// shows.
bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null").c_str()) == 0;
}

class CCountingSubscriber : public POA_QvORB::Subscriber
{
public:
    explicit CCountingSubscriber(CCounter& counter) : m_counter(counter) {}
    void receiveSubscription(const CORBA::Any&, CORBA::ULong) override { m_counter.Arrived(); }

private:
    // Held by reference, so the counter must outlive the activated subscriber.
    CCounter& m_counter;
};
} // namespace

void CCounter::Arrived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With 20,000 expected, the first 19,999 arrivals wake nobody. Using >= keeps the condition
    // true if more arrive.
    if (++m_count >= m_expected)
        m_done.notify_all();
}

// Call before the round's first event is emitted, as the reset would wipe out arrivals already
// counted.
void CCounter::Expect(long expected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_count = 0;
    m_expected = expected;
}

bool CCounter::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested under the lock before sleeping, so a round that is complete before
    // Wait is called returns at once.
    return m_done.wait_for(lock, std::chrono::seconds(120), [this] { return m_count >= m_expected; });
}

// Needs at least one value. Five rounds give the third smallest; an even count gives the upper of
// the two middle values.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QvORB::Subscriber_ptr CountingSubscriber(CCounter& counter)
{
    auto* subscriber = new CCountingSubscriber(counter);
    PortableServer::POA_var poa = subscriber->_default_POA();
    PortableServer::ObjectId_var id = poa->activate_object(subscriber);
    // Activation gave the POA its own reference, so dropping the creator's leaves the POA as
    // owner. The caller owns the returned object reference.
    subscriber->_remove_ref();
    CORBA::Object_var object = poa->id_to_reference(id);
    return QvORB::Subscriber::_narrow(object);
}

// Ends the hosted service's subscription too, so rounds through that service must come first. A
// listener already subscribed is dropped and then added once.
void SubscribeAlone(QvJobServerDouble::Control_ptr control, QvORB::Subscriber_ptr listener)
{
    CORBA::Object_var jobServerObject = TestJobServer::Resolve("QvJobServer");
    QvORB::Adapter_var jobServer = QvORB::Adapter::_narrow(jobServerObject);
    QvJobServerDouble::SubscriberSequence_var subscribers = control->subscribers();
    for (CORBA::ULong i = 0; i < subscribers->length(); ++i)
        jobServer->unsubscribe(subscribers[i].listener);
    jobServer->subscribe(listener, 0x0FFFFFFF, 0, "bench");
}

CServices::CServices(const std::string& prefix) : m_prefix(prefix)
{
    const std::string pattern = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy. On failure
    // m_folder stays empty, which Start and the destructor test.
    std::vector<char> folderName(pattern.begin(), pattern.end());
    folderName.push_back('\0');
    if (mkdtemp(folderName.data()) != nullptr)
        m_folder = folderName.data();
}

bool CServices::Start()
{
    if (m_folder.empty())
        return false;
    const fs::path names = m_folder / "omninames";
    // Set before the scripts run, so that the processes they start inherit these values.
    setenv("QVORB_NAMES_DIR", names.c_str(), 1);
    setenv("QVJOBSERVER_DIR", (m_folder / "qvjobserver").c_str(), 1);
    setenv("OMNIORB_CONFIG", (names / "omniORB.cfg").c_str(), 1);
    return Run(std::string("bash '") + OMNINAMES_SCRIPT + "' fresh '" + names.string() + "'") &&
           Run(std::string("bash '") + QVJOBSERVER_SCRIPT + "' start '" + (m_folder / "qvjobserver").string() +
               "' '" + QVJOBSERVERD + "' '" + names.string() + "'") &&
           TestJobServer::OpenConfiguration(m_folder.string(), 10000);
}

CServices::~CServices()
{
    if (m_folder.empty())
        return;
    // Also runs after a Start that failed halfway; the double is stopped before the naming service
    // it was started with.
    Run(std::string("bash '") + QVJOBSERVER_SCRIPT + "' stop '" + (m_folder / "qvjobserver").string() + "'");
    Run(std::string("bash '") + OMNINAMES_SCRIPT + "' stop '" + (m_folder / "omninames").string() + "'");
    ConfigStore::UnInitialize();
    // Only the folder mkdtemp made for this prefix.
    if (m_folder.filename().string().rfind(m_prefix + ".", 0) == 0)
        fs::remove_all(m_folder);
}
} // namespace LinkBench
