// qvjobserverd: the printer job server's test double.
//
//   qvjobserverd --names-port PORT [--name NAME] [--auto-print]
//                [--auto-print-pause-ms MS] [-ORB... options]
//
// Binds its adapter under NAME (default "QvJobServer") and its control
// under NAME + "Control" in the naming service on 127.0.0.1:PORT, listens
// on 127.0.0.1 only, prints "ready" once both are bound and ends on
// SIGTERM, SIGINT or the control's shutdown.

#include "ControlServant.h"
#include "DoubleNaming.h"
#include "JobServerServant.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace
{
struct Options
{
    int namesPort = 0;
    std::string name = DoubleNaming::DEFAULT_SERVER_NAME;
    bool autoPrint = false;
    int pauseMs = 100;
};

bool ReadNumber(const char* text, int& number)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    number = static_cast<int>(value);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option.rfind("-ORB", 0) == 0 && hasValue)
            ++i; // the ORB's own option and its value
        else if (option == "--names-port" && hasValue)
        {
            if (!ReadNumber(argv[++i], options.namesPort))
                return false;
        }
        else if (option == "--name" && hasValue)
            options.name = argv[++i];
        else if (option == "--auto-print")
            options.autoPrint = true;
        else if (option == "--auto-print-pause-ms" && hasValue)
        {
            if (!ReadNumber(argv[++i], options.pauseMs))
                return false;
        }
        else
            return false;
    }
    return options.namesPort > 0 && !options.name.empty();
}

// Makes servant the POA's own and returns its reference.
CORBA::Object_ptr Activate(PortableServer::POA_ptr poa, PortableServer::ServantBase* servant)
{
    PortableServer::ObjectId_var id = poa->activate_object(servant);
    servant->_remove_ref();
    return poa->id_to_reference(id);
}

sigset_t EndSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    return signals;
}

int Serve(CORBA::ORB_ptr orb, const Options& options)
{
    CORBA::Object_var poaObject = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(poaObject);

    CEventPublisher publisher;
    CJobServerState state;
    CAutoPrinter printer(publisher, options.autoPrint, std::chrono::milliseconds(options.pauseMs));
    CCallHold hold;
    CORBA::ORB_var shutdownOrb = CORBA::ORB::_duplicate(orb);
    // A held call answers first, so that the ORB's end does not wait for it.
    const auto end = [shutdownOrb, &hold] {
        hold.Release();
        shutdownOrb->shutdown(false);
    };
    CORBA::Object_var adapter = Activate(poa, new CJobServerServant(state, publisher, printer, hold));
    CORBA::Object_var control = Activate(poa, new CControlServant(state, publisher, printer, hold, end));

    DoubleNaming::Bind(orb, options.name, adapter);
    DoubleNaming::Bind(orb, DoubleNaming::ControlName(options.name), control);
    PortableServer::POAManager_var manager = poa->the_POAManager();
    manager->activate();

    // SIGTERM and SIGINT end the ORB; SIGUSR1 only ends this thread.
    std::thread signalThread([end] {
        const sigset_t signals = EndSignals();
        int signal = 0;
        sigwait(&signals, &signal);
        if (signal != SIGUSR1)
            end();
    });

    std::cout << "ready" << std::endl;
    orb->run();

    pthread_kill(signalThread.native_handle(), SIGUSR1);
    signalThread.join();
    publisher.Stop();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Every thread inherits the blocked end signals; one thread waits for
    // them.
    const sigset_t signals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    int result = 1;
    try
    {
        Options options;
        if (!ParseOptions(argc, argv, options))
        {
            std::cerr << "usage: qvjobserverd --names-port PORT [--name NAME] [--auto-print]"
                         " [--auto-print-pause-ms MS] [-ORB... options]"
                      << std::endl;
            return 2;
        }
        CORBA::ORB_var orb = DoubleNaming::InitOrb(argc, argv, options.namesPort);
        result = Serve(orb, options);
        orb->destroy();
    }
    catch (const CORBA::Exception& error)
    {
        std::cerr << "qvjobserverd: " << error._name() << std::endl;
    }
    return result;
}
