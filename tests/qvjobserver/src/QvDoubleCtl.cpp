// qvdoublectl: the job-server double's control from a shell.
//
//   qvdoublectl [--names-port PORT] [--name NAME] COMMAND [ARGUMENTS]
//
// PORT defaults to $QVORB_NAMES_PORT, NAME to "QvJobServer". Commands:
//   reset | shutdown
//   connected on|off          auto-print on|off      ping-answer on|off
//   import-ids ID...          media-ids ID...        (scripted answers)
//   staging-answer N          capability-answer N    (with the default device)
//   fail OPERATION            (the next call raises ServiceException)
//   hold OPERATION [PASSING]  (after PASSING calls, default 0, the next call
//                             waits unanswered until release)
//   release                   (the held call answers)
//   emit KIND FIELD=VALUE... [-- KIND FIELD=VALUE...]...
//                             (see EventText.h; sends the events back to
//                             back over a connection made beforehand,
//                             printing "sent=SECONDS" for each, the
//                             monotonic clock just before it went)
//   import NAME=VALUE...      (calls the adapter's Import, prints the id)
//   imports | calls | media | subscribers   (one text line per record)
//   listen [COUNT [SECONDS]]  (subscribes, prints each event as a line)
//   scenario next|match PATTERN  KIND [early] [media=TYPE] [files=N]
//            [order=N,N...] [refuse=N]
//                             (how the simulated printer plays the next job,
//                             or jobs whose JobName matches; KIND: printed,
//                             import-failed, print-error, canceled, paused,
//                             deleted)

#include "DefaultDevice.h"
#include "DoubleNaming.h"
#include "EventText.h"
#include "ScenarioText.h"
#include "QvJobServerControl.hh"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using Words = std::vector<std::string>;

// Hands back the exit code for a wrong command line, so that main can end with "return Usage()".
// Emit's failures exit with the same 2; a missing double or a CORBA error exits with 1.
int Usage()
{
    std::cerr << "usage: qvdoublectl [--names-port PORT] [--name NAME] COMMAND [ARGUMENTS]\n"
                 "commands: reset, shutdown, connected on|off, auto-print on|off, ping-answer on|off,\n"
                 "  import-ids ID..., media-ids ID..., staging-answer N, capability-answer N, fail OPERATION,\n"
                 "  hold OPERATION [PASSING], release,\n"
                 "  emit KIND FIELD=VALUE... [-- KIND FIELD=VALUE...]...,\n"
                 "  import NAME=VALUE..., imports, calls, media,\n"
                 "  subscribers, listen [COUNT [SECONDS]],\n"
                 "  scenario next|match PATTERN KIND [early] [media=TYPE] [files=N] [order=N,...] [refuse=N]\n"
                 "  (KIND: printed, import-failed, print-error, canceled, paused, deleted)"
              << std::endl;
    return 2;
}

// The whole text has to be one decimal number: for "12x" strtol stops at the x, so the end is not
// the terminator and the result is false. The empty text needs its own test, because strtol stops
// at its terminator at once, which would otherwise pass as 0. value is overwritten even when the
// result is false.
bool ReadLong(const std::string& text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

// Takes exactly one word, "on" or "off"; on keeps its old value when the result is false.
bool ReadSwitch(const Words& arguments, bool& on)
{
    if (arguments.size() != 1 || (arguments[0] != "on" && arguments[0] != "off"))
        return false;
    on = arguments[0] == "on";
    return true;
}

bool ReadShorts(const Words& arguments, QvJobServerDouble::ShortSequence& ids)
{
    // The sequence gets its full length first, since the loop may only assign to elements that
    // exist. No arguments give an empty sequence and true, so "import-ids" alone sends an empty
    // list.
    ids.length(static_cast<CORBA::ULong>(arguments.size()));
    for (CORBA::ULong i = 0; i < ids.length(); ++i)
    {
        long value = 0;
        // The range is checked before the cast, which would otherwise turn 40000 into -25536.
        // After a failure ids is partly filled, and Run does not send it.
        if (!ReadLong(arguments[i], value) || value < -32768 || value > 32767)
            return false;
        ids[i] = static_cast<CORBA::Short>(value);
    }
    return true;
}

// OPERATION [PASSING]: the calls to let pass first, 0 unless given.
bool ReadHold(const Words& arguments, CORBA::ULong& passing)
{
    long value = 0;
    // With OPERATION alone value stays 0. A negative count has to be refused here, because the
    // cast below would turn -1 into 4294967295 calls to let pass.
    if (arguments.empty() || arguments.size() > 2 ||
        (arguments.size() == 2 && (!ReadLong(arguments[1], value) || value < 0 || value > 0xFFFFFFFFL)))
        return false;
    passing = static_cast<CORBA::ULong>(value);
    return true;
}

// Joins the twelve counts with commas and leaves none at either end, so that PrintImports can set
// its three groups apart with slashes.
std::string Counts(const QvORB::Adapter::DropCounts counts)
{
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += (i ? "," : "") + std::to_string(counts[i]);
    return text;
}

void PrintImports(QvJobServerDouble::Control_ptr control)
{
    // The _var owns the sequence that the call returned and frees it on leaving the function; the
    // other Print functions do the same.
    QvJobServerDouble::ImportRecordSequence_var imports = control->imports();
    for (CORBA::ULong i = 0; i < imports->length(); ++i)
    {
        const auto& record = imports[i];
        std::cout << "id=" << record.assignedId;
        // Fields are parted by tabs, not spaces, so a property value with spaces in it stays one
        // field for whatever splits the line.
        for (CORBA::ULong p = 0; p < record.properties.length(); ++p)
            std::cout << '\t' << record.properties[p].name.in() << '=' << record.properties[p].value.in();
        std::cout << "\tdrops=" << Counts(record.counts.firstDropSize) << '/' << Counts(record.counts.secondDropSize)
                  << '/' << Counts(record.counts.thirdDropSize) << '\n';
    }
}

void PrintCalls(QvJobServerDouble::Control_ptr control)
{
    QvJobServerDouble::CallRecordSequence_var calls = control->calls();
    for (CORBA::ULong i = 0; i < calls->length(); ++i)
        std::cout << calls[i].operation.in() << '\t' << calls[i].arguments.in() << '\n';
}

void PrintMedia(QvJobServerDouble::Control_ptr control)
{
    QvJobServerDouble::MediaSequence_var media = control->media();
    for (CORBA::ULong i = 0; i < media->length(); ++i)
    {
        const auto& m = media[i];
        std::cout << "id=" << m.mediaId << "\tname=" << m.name.in() << "\tmediaType=" << m.mediaType
                  << "\twidth=" << m.width << "\theight=" << m.height << "\tthickness=" << m.thickness
                  << "\tadvanceFactor=" << m.advanceFactor << "\theaterPercent=" << m.heaterPercent
                  << "\tpassCount=" << m.passCount << "\tdryTime=" << m.dryTime << "\tcomment=" << m.comment.in()
                  << "\tintegrationId=" << m.integrationId.in() << "\tflags=" << m.flags
                  << "\ttensionPercent=" << m.tensionPercent << '\n';
    }
}

void PrintSubscribers(QvJobServerDouble::Control_ptr control)
{
    QvJobServerDouble::SubscriberSequence_var subscribers = control->subscribers();
    for (CORBA::ULong i = 0; i < subscribers->length(); ++i)
    {
        // "0x", eight digits and the terminator take 11 characters, which fit in 16. The digits
        // are padded with zeros, so a mask of 5 prints as 0x00000005.
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%08x", static_cast<unsigned>(subscribers[i].mask));
        std::cout << "name=" << subscribers[i].name.in() << "\tmask=" << mask << "\tflags=" << subscribers[i].flags
                  << '\n';
    }
}

// Talks to the adapter registered under the server's own name, not to the control object the other
// commands use. A word without "=" gives false before the adapter is even looked up, so a usage
// error imports nothing.
bool Import(CORBA::ORB_ptr orb, const std::string& server, const Words& arguments)
{
    QvORB::ModuleBase::StringPairSequence properties;
    properties.length(static_cast<CORBA::ULong>(arguments.size()));
    for (CORBA::ULong i = 0; i < properties.length(); ++i)
    {
        const auto equals = arguments[i].find('=');
        if (equals == std::string::npos)
            return false;
        // The split is at the first "=", so "JobName=a=b" gives the name "JobName" and the value
        // "a=b". Assigning a const char* to a CORBA string member copies it, which matters because
        // substr's result is gone at the end of the statement.
        properties[i].name = arguments[i].substr(0, equals).c_str();
        properties[i].value = arguments[i].substr(equals + 1).c_str();
    }
    // The braces set every ink count to zero; the command line has no way to give others.
    QvORB::Adapter::InkCounts counts{};
    CORBA::Object_var object = DoubleNaming::Resolve(orb, server);
    QvORB::Adapter_var adapter = QvORB::Adapter::_narrow(object);
    std::cout << adapter->Import(properties, counts) << std::endl;
    return true;
}

// next KIND ... | match PATTERN KIND ...
bool SetScenario(QvJobServerDouble::Control_ptr control, const Words& arguments)
{
    // The size tests ensure that a KIND word is there: "next paused" needs two words, "match
    // Poster paused" three, with the pattern in arguments[1] and the scenario's words from
    // arguments[2] on. The double is called only after ReadScenario has accepted all of the words.
    QvJobServerDouble::Scenario scenario;
    if (arguments.size() >= 2 && arguments[0] == "next" &&
        ReadScenario(Words(arguments.begin() + 1, arguments.end()), scenario))
        control->playNext(scenario);
    else if (arguments.size() >= 3 && arguments[0] == "match" &&
             ReadScenario(Words(arguments.begin() + 2, arguments.end()), scenario))
        control->playFor(arguments[1].c_str(), scenario);
    else
        return false;
    return true;
}

// Prints each event it receives as a line until it has count of them.
class CLineSubscriber : public POA_QvORB::Subscriber
{
public:
    explicit CLineSubscriber(long count) : m_left(count) {}

    // Called by the ORB on one of its own threads while Listen waits on the main one. The lock
    // keeps lines from mixing and guards the count.
    void receiveSubscription(const CORBA::Any& event, CORBA::ULong) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::cout << EventLine(event) << std::endl;
        // The count stops at 0 and so wakes the waiter once. An event that still arrives before
        // Listen has unsubscribed is printed but changes nothing.
        if (m_left > 0 && --m_left == 0)
            m_done.notify_all();
    }

    // False when the time ran out first.
    bool Wait(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // wait_for gives the mutex up while it sleeps, so events can be received meanwhile. The
        // condition is tested before the first sleep too, so events that came between subscribe
        // and this call are not missed, and a spurious wake-up does not end the wait.
        return m_done.wait_for(lock, limit, [this] { return m_left <= 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    // Events still to come, guarded by m_mutex. Listen refuses a count below 1, so it starts
    // positive.
    long m_left;
};

bool Listen(CORBA::ORB_ptr orb, const std::string& server, const Words& arguments)
{
    // Without arguments it waits for one event, for at most ten seconds.
    long count = 1;
    long seconds = 10;
    if (arguments.size() > 2 || (arguments.size() > 0 && !ReadLong(arguments[0], count)) ||
        (arguments.size() > 1 && !ReadLong(arguments[1], seconds)) || count < 1)
        return false;
    CORBA::Object_var poaObject = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(poaObject);
    PortableServer::POAManager_var manager = poa->the_POAManager();
    // A new POA manager holds requests back until it is activated; without this call the double's
    // events would never reach the listener.
    manager->activate();
    // The servant is counted by reference: new gives this function one reference and
    // activate_object adds the POA's. Ours is dropped only at the end, so the pointer stays valid
    // during Wait.
    CLineSubscriber* listener = new CLineSubscriber(count);
    PortableServer::ObjectId_var id = poa->activate_object(listener);
    CORBA::Object_var reference = poa->id_to_reference(id);
    QvORB::Subscriber_var subscriber = QvORB::Subscriber::_narrow(reference);

    CORBA::Object_var object = DoubleNaming::Resolve(orb, server);
    QvORB::Adapter_var adapter = QvORB::Adapter::_narrow(object);
    // With every bit of the mask set, the subscription covers all event types. The last argument
    // is the name given for this subscriber.
    adapter->subscribe(subscriber, 0xFFFFFFFF, 0, "qvdoublectl");
    // Printed and flushed only after subscribe has returned, so a script that waits for this line
    // can then cause events and count on their being seen.
    std::cout << "listening" << std::endl;
    const bool complete = listener->Wait(std::chrono::seconds(seconds));
    // The double is told to stop sending before the object is deactivated; in the other order it
    // could still call an object that no longer exists.
    adapter->unsubscribe(subscriber);
    poa->deactivate_object(id);
    listener->_remove_ref();
    if (!complete)
        std::cerr << "qvdoublectl: fewer events than expected" << std::endl;
    return complete;
}

// KIND FIELD=VALUE... [-- KIND FIELD=VALUE...]...: every event is built
// before the first goes, so a usage error sends none; then they go back to
// back, each printing "sent=SECONDS" (the monotonic clock just before it
// went). False after a usage error.
bool Emit(QvJobServerDouble::Control_ptr control, const Words& arguments)
{
    // One event ready to send, with its type beside it because emit takes both.
    struct SEvent
    {
        CORBA::Any m_any;
        CORBA::ULong m_type = 0;
    };
    std::vector<SEvent> events;
    auto start = arguments.begin();
    while (true)
    {
        // Finds the end of the current event, which is the end of the arguments when no "--" is
        // left. For "A x=1 -- B y=2" the first round builds A from one field, and the second
        // builds B and leaves the loop.
        const auto end = std::find(start, arguments.end(), "--");
        // This text stands for the case in which BuildEvent is not called. With a "--" at the very
        // end, start is the end of the arguments, and testing start == end first keeps *start from
        // being read there.
        std::string error = "an empty event before or after \"--\"";
        events.emplace_back();
        if (start == end || !BuildEvent(*start, Words(start + 1, end), events.back().m_any, events.back().m_type,
                                        error))
        {
            std::cerr << "qvdoublectl: " << error << std::endl;
            return false;
        }
        if (end == arguments.end())
            break;
        start = end + 1;
    }
    // The connection to the double is made first, so that no event's time
    // counts it: an event leaves from a job server that is already running.
    control->_non_existent();
    for (const SEvent& event : events)
    {
        // The clock is read right before the call and the line printed after it, so the output's
        // own time does not fall between the two.
        const double sent =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        control->emit(event.m_any, event.m_type);
        std::printf("sent=%.6f\n", sent);
    }
    return true;
}

// Runs one command; false for a command or arguments it does not know.
bool Run(CORBA::ORB_ptr orb, const std::string& server, const std::string& command, const Words& arguments,
         int& exitCode)
{
    // The control object is looked up for every command, even for import and listen, which then
    // work on the adapter. If the name is not registered, NotFound passes through to main.
    CORBA::Object_var object = DoubleNaming::Resolve(orb, DoubleNaming::ControlName(server));
    QvJobServerDouble::Control_var control = QvJobServerDouble::Control::_narrow(object);
    bool on = false;
    long number = 0;
    CORBA::ULong passing = 0;
    QvJobServerDouble::ShortSequence ids;
    const bool none = arguments.empty();
    const bool one = arguments.size() == 1;
    // Each condition tests the command's name and its arguments together. Wrong arguments
    // therefore fail every branch down to the last else: "connected maybe" returns false and calls
    // nothing on the double.
    if (command == "reset" && none)
        control->reset();
    else if (command == "shutdown" && none)
        control->shutdown();
    else if (command == "connected" && ReadSwitch(arguments, on))
        control->setConnected(on);
    else if (command == "auto-print" && ReadSwitch(arguments, on))
        control->setAutoPrint(on);
    else if (command == "ping-answer" && ReadSwitch(arguments, on))
        control->setPingAnswer(on);
    else if (command == "import-ids" && ReadShorts(arguments, ids))
        control->setImportIds(ids);
    else if (command == "media-ids" && ReadShorts(arguments, ids))
        control->setMediaAnswers(ids);
    else if (command == "staging-answer" && one && ReadLong(arguments[0], number))
        control->setStagingAnswer(static_cast<CORBA::Long>(number));
    else if (command == "capability-answer" && one && ReadLong(arguments[0], number))
        control->setDeviceCapability(DefaultDevice(), static_cast<CORBA::Long>(number));
    else if (command == "fail" && one)
        control->failNext(arguments[0].c_str());
    else if (command == "hold" && ReadHold(arguments, passing))
        control->holdNext(arguments[0].c_str(), passing);
    else if (command == "release" && none)
        control->releaseHeld();
    else if (command == "emit" && !none)
    {
        // Emit has already printed what was wrong, so the command counts as known and only the
        // exit code tells of the failure; returning false would add the whole usage text.
        exitCode = Emit(control, arguments) ? 0 : 2;
        return true;
    }
    else if (command == "import")
        return Import(orb, server, arguments);
    else if (command == "scenario")
        return SetScenario(control, arguments);
    else if (command == "listen")
    {
        // Exit code 1 stands for too few events as well as for arguments that Listen refuses; main
        // prints no usage text in either case.
        exitCode = Listen(orb, server, arguments) ? 0 : 1;
        return true;
    }
    else if (command == "imports" && none)
        PrintImports(control);
    else if (command == "calls" && none)
        PrintCalls(control);
    else if (command == "media" && none)
        PrintMedia(control);
    else if (command == "subscribers" && none)
        PrintSubscribers(control);
    else
        return false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const char* portText = std::getenv("QVORB_NAMES_PORT");
    // Without the variable the port is 0, which the range test below refuses unless --names-port
    // has set another.
    long namesPort = portText ? std::strtol(portText, nullptr, 10) : 0;
    std::string server = DoubleNaming::DEFAULT_SERVER_NAME;
    int first = 1;
    // Options come in pairs, and the loop's condition ensures that the value exists. For
    // "qvdoublectl --name X calls" argc is 4: the first round takes X, first becomes 3, the loop
    // ends, and "calls" is the command.
    for (; first + 1 < argc; first += 2)
    {
        const std::string option = argv[first];
        if (option == "--names-port")
        {
            if (!ReadLong(argv[first + 1], namesPort))
                return Usage();
        }
        else if (option == "--name")
            server = argv[first + 1];
        else
            break;
    }
    if (first >= argc || namesPort <= 0 || namesPort > 65535)
        return Usage();
    const std::string command = argv[first];
    // The test above ensures first < argc, so this range is valid, and empty when the command is
    // the last word.
    const Words arguments(argv + first + 1, argv + argc);

    int exitCode = 0;
    // The ORB is told of the program's name alone, so it cannot take one of the command's words
    // for an option of its own.
    int orbArgc = 1;
    try
    {
        CORBA::ORB_var orb = DoubleNaming::InitOrb(orbArgc, argv, static_cast<int>(namesPort));
        // The answer is kept until the ORB is destroyed, so that an unknown command shuts it down
        // just like a known one.
        const bool known = Run(orb, server, command, arguments, exitCode);
        orb->destroy();
        if (!known)
            return Usage();
    }
    catch (const CosNaming::NamingContext::NotFound&)
    {
        // NotFound derives from CORBA::Exception, so its handler has to stay ahead of the general
        // one to be reached.
        std::cerr << "qvdoublectl: no job-server double named \"" << server << "\"" << std::endl;
        return 1;
    }
    catch (const CORBA::Exception& error)
    {
        std::cerr << "qvdoublectl: " << error._name() << std::endl;
        return 1;
    }
    std::cout.flush();
    return exitCode;
}
