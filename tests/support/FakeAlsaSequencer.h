#pragma once
// A stand-in for the kernel's ALSA sequencer, for machines without /dev/snd/seq. A test program
// that links FakeAlsaSequencer takes the sequencer calls of alsa-lib from it (it comes first in
// the program's libraries); the event coders and info records stay alsa-lib's own. It keeps
// clients, ports and subscriptions, announces ports that come and go to the subscribers of the
// system's announce port, overruns a client's input pool as the kernel does, and watches how
// the handles are used.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fake_sequencer {

struct Address {
    int client = -1;
    int port = -1;
};

// Forgets every client and port of the test's own; the program's handles must be closed.
void Reset();
// A port of these capabilities (SND_SEQ_PORT_CAP_*) of the test's client of that name (made when it
// is not there yet), announced.
Address AddPort(const std::string& client, const std::string& port, unsigned capabilities);
// The port goes, with its subscriptions, announced.
void RemovePort(Address port);

// The bytes as events from the port, to every port subscribed to it. Repeated `times` at once,
// as a burst the reader cannot drain in between: what does not fit a client's input pool
// overruns it, and the client's next read fails with -ENOSPC, its pool emptied.
void Send(Address from, std::span<const std::uint8_t> bytes, int times = 1);
void SetInputPool(std::size_t events);
// What reached the port, an event's bytes each.
std::vector<std::vector<std::uint8_t>> Received(Address at);
// Ports subscribed to the port (for a port of the test's own: who reads from it).
std::vector<Address> Readers(Address port);

// The next call of the kind fails.
void FailNextPollDescriptors();
void FailNextPortDeletion(int error);

// How the handles were used, since the last Reset.
struct Use {
    int openHandles = 0;
    // A handle was in a call while another thread called it too.
    bool handleSharedAtOnce = false;
    // One handle both read events and sent them.
    bool readAndSentOnOneHandle = false;
    std::uint64_t reads = 0;
    std::uint64_t sends = 0;
};
Use HandleUse();

} // namespace fake_sequencer
