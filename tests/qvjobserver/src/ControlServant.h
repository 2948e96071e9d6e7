/*
 * Lets a test steer the double from outside while the adapter is in use. The scripted answers,
 * events, automatic printing and held calls live in four objects that DoubleMain also gives to the
 * adapter's servant, so a setting made here shows in the adapter's behaviour. Calls that read back
 * records return new sequences.
 */
#pragma once

// The double's control object: scripts the job server's answers, makes it
// publish events and reads back its records.

#include "AutoPrinter.h"
#include "CallHold.h"
#include "EventPublisher.h"
#include "JobServerState.h"

#include <functional>

class CControlServant : public POA_QvJobServerDouble::Control
{
public:
    // shutdown asks for the end of the double through requestShutdown.
    CControlServant(CJobServerState& state, CEventPublisher& publisher, CAutoPrinter& printer, CCallHold& hold,
                    std::function<void()> requestShutdown);

    void reset() override;
    void setConnected(CORBA::Boolean connected) override;
    void setPingAnswer(CORBA::Boolean alive) override;
    void setDeviceCapability(const QvORB::Adapter::MarloDevice& device, CORBA::Long answer) override;
    void setImportIds(const QvJobServerDouble::ShortSequence& ids) override;
    void setStagingAnswer(CORBA::Long answer) override;
    void setMediaAnswers(const QvJobServerDouble::ShortSequence& addIds) override;
    // Raises BAD_PARAM for an operation the state does not accept; holdNext does the same for the
    // hold.
    void failNext(const char* operation) override;
    void holdNext(const char* operation, CORBA::ULong passing) override;
    void releaseHeld() override;
    void setAutoPrint(CORBA::Boolean on) override;
    void playNext(const QvJobServerDouble::Scenario& scenario) override;
    void playFor(const char* pattern, const QvJobServerDouble::Scenario& scenario) override;
    void emit(const CORBA::Any& event, CORBA::ULong type) override;
    // The caller owns the returned sequence, as with the three reads after it.
    QvJobServerDouble::ImportRecordSequence* imports() override;
    QvJobServerDouble::CallRecordSequence* calls() override;
    QvJobServerDouble::MediaSequence* media() override;
    QvJobServerDouble::SubscriberSequence* subscribers() override;
    void shutdown() override;

private:
    // Borrowed, not owned: whoever creates the servant keeps these four alive while calls can
    // arrive.
    CJobServerState& m_state;
    CEventPublisher& m_publisher;
    CAutoPrinter& m_printer;
    CCallHold& m_hold;
    std::function<void()> m_requestShutdown;
};
