#pragma once

// The JMF message types that have a processor; matched exactly against a
// message's Type. The numbers are fixed.
enum JMF_Command_Type
{
    JMF_UNKNOWN_COMMAND = -1,
    JMF_SUBMIT_QUEUE_ENTRY = 0,
    JMF_RESUBMIT_QUEUE_ENTRY = 1,
    JMF_ABORT_QUEUE_ENTRY = 2,
    JMF_HOLD_QUEUE_ENTRY = 3,
    JMF_REMOVE_QUEUE_ENTRY = 4,
    JMF_RESUME_QUEUE_ENTRY = 5,
    JMF_RETURN_QUEUE_ENTRY = 6,
    JMF_HOLD_QUEUE = 7,
    JMF_RESUME_QUEUE = 8,
    JMF_KNOWN_DEVICES = 9,
    JMF_KNOWN_MESSAGES = 10,
    JMF_QUEUE_STATUS = 11,
    JMF_STATUS = 12,
    JMF_SUBMISSION_METHODS = 13,
    JMF_STOP_PERSISTENT_CHANNEL = 14,
    JMF_RESOURCE = 15,
    JMF_SUSPEND_QUEUE_ENTRY = 16
};
