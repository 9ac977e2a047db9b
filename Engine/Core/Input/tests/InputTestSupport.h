// What the input tests share: a fresh input state, a shown window with the
// keyboard focus for the DirectInput devices, and a message engine whose
// dispatched messages are kept in order.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "Input/InputMessages.h"
#include "Kernel/ref_ptr.h"
#include "Scene/MessageEngine.h"
#include "Scene/MessageSubscriber.h"

namespace inputtest {

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class Recorder : public MessageSubscriber {
public:
    void onMessage(GSMessage* message) override { messages.push_back(ref_ptr<GSMessage>(message)); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(describeInputMessage(*m));
        return out;
    }
    std::vector<ref_ptr<GSMessage>> messages;
};

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Dispatches what is queued and answers the described messages of the batch.
    std::vector<std::string> dispatched();
    // A key press or release by DirectInput key code.
    static void key(uint8_t dik, bool down);

    HWND window_ = nullptr;
    HINSTANCE instance_ = nullptr;
    MessageEngine* messages_ = nullptr;
    Recorder recorder_;
};

}  // namespace inputtest
