#pragma once
// Messages sent from a JackPeer through a program wired between its ports, and what came back.

#include "ChildProcess.h"
#include "JackPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The first messages may go before the wires are in place: probes (a control change no test uses
// otherwise, numbered) go until one comes back, then the last one sent must come back too, so that
// no probe is still on its way when the test's own messages go.
inline void WaitForTheWires(JackPeer& peer, const std::function<std::string()>& log)
{
    std::uint8_t last = 0;
    const auto arrived = [&](std::uint8_t probe) {
        const auto got = peer.Received();
        return std::find(got.begin(), got.end(), JackPeer::Message{0xB0, 119, probe}) != got.end();
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            last = static_cast<std::uint8_t>((last + 1) & 0x7F);
            peer.Send({{0xB0, 119, last}});
            return WaitUntil([&] { return !peer.Received().empty(); }, std::chrono::milliseconds(200));
        },
        std::chrono::seconds(20)))
        << log();
    ASSERT_TRUE(WaitUntil([&] { return arrived(last); }, std::chrono::seconds(20))) << log();
}

// What came back for what was sent must be what is expected. A run on which the server reported
// late cycles says nothing of the program between (the server lost or repeated what a client
// wrote): it is sent again, a few times at most.
inline void ExpectThrough(JackPeer& peer, const std::vector<JackPeer::Message>& sent,
                          const std::vector<JackPeer::Message>& expected, const std::function<std::string()>& log)
{
    constexpr int Attempts = 4;
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        const std::size_t before = peer.Received().size();
        const auto xruns = peer.Xruns();
        peer.Send(sent);
        std::vector<JackPeer::Message> got;
        WaitUntil([&] { return (got = peer.Received()).size() >= before + expected.size(); }, std::chrono::seconds(20));
        got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(before, got.size())));
        if (got == expected || peer.Xruns() == xruns) {
            EXPECT_EQ(got, expected) << log();
            return;
        }
        std::printf("[ RETRY    ] the server reported late cycles during the run: once more\n");
    }
    ADD_FAILURE() << "no run of " << Attempts << " kept its cycles: the machine is too loaded to judge";
}
