// Events per second from the job-server double through the adapter
// service hosted in this process to its handleSubscription, against the
// double delivering the same events straight to a subscriber of this
// process, in one run (medians of 5 rounds each). Starts its own omniNames
// and double in a folder of its own under the system's temporary folder.
// Run by hand: build/bin/printerlink_bench [events per round].

#include "CorbaManager.h"
#include "EventText.h"
#include "LinkBench.h"
#include "QvAdapter.h"
#include "QvCorbaServer.h"
#include "QvWare.h"
#include "TestJobServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using LinkBench::CCounter;
using LinkBench::Median;

CCounter g_hosted;
CCounter g_direct;

class CCountingAdapter : public Qv::Adapter
{
public:
    void handleSubscription(const CORBA::Any&, unsigned int) override { g_hosted.Arrived(); }
};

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
} // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 20000;
    if (count <= 0)
        return 2;
    LinkBench::CServices services("printerlink-bench");
    if (!services.Start())
        return 1;

    QvJobServerDouble::Control_var control = TestJobServer::ResetControl();
    Qv::CorbaServer<CCountingAdapter>("QvAdapterBench", "NameService", QV_WARE_DEFAULT_CONTEXT).registerServer();
    CCorbaManager::getInstance("QvAdapterBench");

    QvORB::Subscriber_var directSubscriber = LinkBench::CountingSubscriber(g_direct);

    // The hosted service alone subscribed, then the direct subscriber
    // alone.
    std::vector<double> hosted;
    std::vector<double> straight;
    for (int round = 0; round < 5; ++round)
        hosted.push_back(Round(control, g_hosted, count));
    LinkBench::SubscribeAlone(control, directSubscriber);
    for (int round = 0; round < 5; ++round)
        straight.push_back(Round(control, g_direct, count));

    const double viaService = Median(hosted);
    const double direct = Median(straight);
    std::printf("events per round: %ld (medians of 5 rounds)\n", count);
    std::printf("double -> hosted adapter service -> handleSubscription: %.0f events/s\n", viaService);
    std::printf("double -> subscriber of this process:                    %.0f events/s\n", direct);
    std::printf("ratio hosted/direct: %.2f\n", direct > 0 ? viaService / direct : 0.0);
    CCorbaManager::deleteInstance();
    return viaService > 0 && direct > 0 ? 0 : 1;
}
