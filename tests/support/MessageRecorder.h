#pragma once
// A hidden window that records what is posted to it, for tests that pump the message queue.

#include "platform/messages/PostedMessages.h"

#include <utility>
#include <vector>

struct RecordedMessage {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const RecordedMessage&) const = default;
};

class MessageRecorder {
public:
    MessageRecorder()
        : window(AllocateHWnd([this](TMessage& m) { received.push_back({m.Msg, m.WParam, m.LParam}); }))
    {
    }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    ~MessageRecorder() { DeallocateHWnd(window); }

    // Dispatches everything waiting and returns what this window received, clearing the record.
    std::vector<RecordedMessage> Take()
    {
        while (DispatchPostedMessages() != 0) {
        }
        return std::exchange(received, {});
    }

    const HWND window;
    std::vector<RecordedMessage> received;
};
