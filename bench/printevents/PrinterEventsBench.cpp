// Events per second from the job-server double through the adapter service
// hosted in this process, its event servant and the machine object to a job
// receiver, against the double publishing the same events straight to a
// bare subscriber of this process, in one run (medians of 5 rounds each).
// The events are a printed job's: ticket active, four completed images, a
// percentage and ticket finished (with its consumption report), over and
// over. Starts its own omniNames and double in a folder of its own under the
// system's temporary folder, which is also the working directory (id-map
// file) and takes the servant's standard output.
// Run by hand: build/bin/printevents_bench [events per round].

#include "IDeviceEventReceiver.h"
#include "IJobEventReceiver.h"
#include "LinkBench.h"
#include "MachineFactories.h"
#include "MarloMachine.h"
#include "PrinterEventFactory.h"
#include "TestJobServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
using LinkBench::CCounter;
using LinkBench::Median;

const CORBA::Long JOB = 7;

CCounter g_received;
CCounter g_direct;

// The event monitor's receivers, which only take the records and tell an
// end's receipt, as the event monitor does once it applied the end.
class CCountingReceivers : public IJobEventReceiver, public IDeviceEventReceiver
{
public:
    int OnJobEvent(IDeviceJobEvent* event) override
    {
        if (const auto& receipt = AsEventData(event)->receipt)
            receipt->Settled();
        delete event;
        g_received.Arrived();
        return 0;
    }
    int OnDeviceEvent(IDeviceEvent* event) override
    {
        delete event;
        return 0;
    }
};

// One printed job's events with their kinds' bits.
std::vector<std::pair<CORBA::Any, CORBA::ULong>> PrintedJob()
{
    std::vector<std::pair<CORBA::Any, CORBA::ULong>> events;
    const auto add = [&events](const auto& event) {
        events.emplace_back(PrinterEvents::AsAny(event), PrinterEvents::EventBit(event));
    };
    add(PrinterEvents::Ticket(JOB, 3));
    for (int image = 0; image < 4; ++image)
        add(PrinterEvents::Image(JOB, 20.0, 7.5, {{"C", 0.25}, {"M", 0.5}, {"Y", 0.75}, {"K", 1.0}}));
    add(PrinterEvents::Percentage(JOB, 100));
    add(PrinterEvents::Ticket(JOB, 0));
    return events;
}

// Events per second of one round: count events emitted through the
// control until counter has seen them all (whole printed jobs).
double Round(QvJobServerDouble::Control_ptr control, CCounter& counter, long count)
{
    const auto events = PrintedJob();
    counter.Expect(count);
    const auto start = Clock::now();
    for (long i = 0; i < count; ++i)
        control->emit(events[i % events.size()].first, events[i % events.size()].second);
    if (!counter.Wait())
        return 0.0;
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

// The machine object after printer job 7 was recorded for queue entry Q7
// in the id-map file of the working directory.
IMachine* MachineWithJob()
{
    IMachine* recorder = CreateMarloMachine(nullptr);
    MarloMachineOf(recorder)->SaveDataInAdapterFile(JOB, L"Q7", false);
    delete recorder;
    return CreateMarloMachine(nullptr);
}

// Both rounds: through the servant to the job receiver, then to the bare
// subscriber alone. Zeros when the login failed.
std::pair<double, double> Measure(long count)
{
    QvJobServerDouble::Control_var control = TestJobServer::ResetControl();
    IMachine* machine = MachineWithJob();
    CCountingReceivers receivers;
    machine->RegisterForJobEvents(&receivers);
    machine->RegisterForDeviceEvents(&receivers);
    std::wstring user, password;
    std::list<std::wstring> devices{L"Printer-1"};
    if (!machine->Login(user, password, devices))
    {
        delete machine;
        return {0.0, 0.0};
    }

    QvORB::Subscriber_var directSubscriber = LinkBench::CountingSubscriber(g_direct);
    std::vector<double> viaServant;
    std::vector<double> straight;
    for (int round = 0; round < 5; ++round)
        viaServant.push_back(Round(control, g_received, count));
    LinkBench::SubscribeAlone(control, directSubscriber);
    for (int round = 0; round < 5; ++round)
        straight.push_back(Round(control, g_direct, count));
    delete machine;
    return {Median(viaServant), Median(straight)};
}
} // namespace

int main(int argc, char** argv)
{
    long count = argc > 1 ? std::atol(argv[1]) : 21000;
    count -= count % 7;
    if (count <= 0)
        return 2;
    LinkBench::CServices services("printevents-bench");
    if (!services.Start())
        return 1;
    const std::filesystem::path previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(services.Folder());
    // The servant's lines go to a file, as the launcher sends them to its
    // log.
    const int terminal = dup(STDOUT_FILENO);
    std::fflush(stdout);
    std::freopen((services.Folder() / "servant-output.log").c_str(), "w", stdout);

    const auto [servant, direct] = Measure(count);

    std::fflush(stdout);
    dup2(terminal, STDOUT_FILENO);
    close(terminal);
    std::filesystem::current_path(previousFolder);
    std::printf("events per round: %ld (medians of 5 rounds)\n", count);
    std::printf("double -> hosted service -> servant -> machine -> job receiver: %.0f events/s\n", servant);
    std::printf("double -> bare subscriber of this process:                      %.0f events/s\n", direct);
    std::printf("ratio servant/bare: %.2f\n", direct > 0 ? servant / direct : 0.0);
    return servant > 0 && direct > 0 ? 0 : 1;
}
