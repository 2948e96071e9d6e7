/*
 * Passes a test's control calls on to the state, publisher, printer and hold, which do the work
 * and their own locking where they need it. The servant keeps no data of its own, so what a call
 * changes is seen by whichever servant shares those objects. Names the state or the hold does not
 * accept come back to the test as BAD_PARAM.
 */
#include "ControlServant.h"

#include <vector>

namespace
{
std::vector<CORBA::Short> ToVector(const QvJobServerDouble::ShortSequence& ids)
{
    std::vector<CORBA::Short> values;
    for (CORBA::ULong i = 0; i < ids.length(); ++i)
        values.push_back(ids[i]);
    return values;
}
} // namespace

CControlServant::CControlServant(CJobServerState& state, CEventPublisher& publisher, CAutoPrinter& printer,
                                 CCallHold& hold, std::function<void()> requestShutdown)
    : m_state(state), m_publisher(publisher), m_printer(printer), m_hold(hold),
      m_requestShutdown(std::move(requestShutdown))
{
}

void CControlServant::reset()
{
    // Released first, so that a call blocked in the hold can go on. Clearing the publisher also
    // removes the subscribers, who must subscribe again to get events after a reset.
    m_hold.Release();
    m_publisher.Clear();
    m_state.Reset();
    m_printer.Reset();
}

void CControlServant::setConnected(CORBA::Boolean connected)
{
    m_state.SetConnected(connected);
}

void CControlServant::setPingAnswer(CORBA::Boolean alive)
{
    m_state.SetPingAnswer(alive);
}

void CControlServant::setDeviceCapability(const QvORB::Adapter::MarloDevice& device, CORBA::Long answer)
{
    m_state.SetDeviceCapability(device, answer);
}

void CControlServant::setImportIds(const QvJobServerDouble::ShortSequence& ids)
{
    m_state.SetImportIds(ToVector(ids));
}

void CControlServant::setStagingAnswer(CORBA::Long answer)
{
    m_state.SetStagingAnswer(answer);
}

void CControlServant::setMediaAnswers(const QvJobServerDouble::ShortSequence& addIds)
{
    m_state.SetMediaAnswers(ToVector(addIds));
}

void CControlServant::failNext(const char* operation)
{
    if (!m_state.FailNext(operation))
        throw CORBA::BAD_PARAM();
}

void CControlServant::holdNext(const char* operation, CORBA::ULong passing)
{
    // On a refused name an earlier hold stays as it was.
    if (!m_hold.HoldNext(operation, passing))
        throw CORBA::BAD_PARAM();
}

void CControlServant::releaseHeld()
{
    m_hold.Release();
}

void CControlServant::setAutoPrint(CORBA::Boolean on)
{
    m_printer.SetOn(on);
}

void CControlServant::playNext(const QvJobServerDouble::Scenario& scenario)
{
    m_printer.PlayNext(scenario);
}

void CControlServant::playFor(const char* pattern, const QvJobServerDouble::Scenario& scenario)
{
    m_printer.PlayFor(pattern, scenario);
}

void CControlServant::emit(const CORBA::Any& event, CORBA::ULong type)
{
    m_publisher.Publish(event, type);
}

QvJobServerDouble::ImportRecordSequence* CControlServant::imports()
{
    // The sequence is handed over to the caller; under the CORBA mapping the skeleton frees it
    // once the reply is built.
    return m_state.Imports();
}

QvJobServerDouble::CallRecordSequence* CControlServant::calls()
{
    return m_state.Calls();
}

QvJobServerDouble::MediaSequence* CControlServant::media()
{
    return m_state.Media();
}

QvJobServerDouble::SubscriberSequence* CControlServant::subscribers()
{
    return m_publisher.Subscribers();
}

void CControlServant::shutdown()
{
    // Runs inside a call the ORB is still serving, so the callback must not wait for running calls
    // to end.
    m_requestShutdown();
}
