// The sequencer calls the ALSA backend makes, over a model of the kernel's sequencer.
#include "FakeAlsaSequencer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// An event together with its own copy of any SysEx bytes. The ALSA event merely points at them, in
// memory of the sender or the encoder that may be gone by the time the event is read.
struct HeldEvent {
    snd_seq_event_t event{};
    std::vector<std::uint8_t> data;  // a variable-length event's bytes
};

// One entry in received stands for one delivered event. Only ports of clients without a handle are
// recorded; a program's events go to its handle's pool instead.
struct Port {
    std::string name;
    unsigned capabilities = 0;
    std::vector<std::vector<std::uint8_t>> received;
};

struct Client {
    std::string name;
    snd_seq_t* handle = nullptr;  // the program's clients have one; the test's own have none
    std::map<int, Port> ports;

    // As the kernel numbers them: the lowest free number (addresses hold a byte).
    int NewPort(Port port)
    {
        // With ports 0 and 2 taken the new one is 1, so the number of a deleted port is given out
        // again.
        int number = 0;
        while (ports.contains(number))
            ++number;
        ports[number] = std::move(port);
        return number;
    }
};

using Key = std::pair<int, int>;

} // namespace

// The ALSA header declares this type and leaves it incomplete, so it has to be defined under this
// name outside the unnamed namespace. The pool and the flags are guarded by the sequencer's lock;
// inCall is atomic because it is changed before that lock is taken.
struct _snd_seq {
    int client = -1;
    int eventFd = -1;
    std::deque<HeldEvent> pool;
    bool overrun = false;
    // The event last handed out. Callers of snd_seq_event_input get a pointer into it, good until
    // a later read on this handle replaces it.
    HeldEvent current;
    std::atomic<int> inCall{0};
    bool read = false, sent = false;
};

namespace {

// The one state shared by the ALSA calls and the test controls. The lock is not recursive: the
// helpers that take a Sequencer& expect it to be held already and must not take it themselves.
struct Sequencer {
    std::mutex lock;
    std::map<int, Client> clients;
    std::set<std::pair<Key, Key>> subscriptions;  // (from, to)
    // How many events a handle's pool holds before it overruns.
    std::size_t inputPool = 500;
    int failPollDescriptors = 0;
    // Holds the error code to return, where 0 means no failure; the next deletion uses it up.
    int failPortDeletion = 0;
    fake_sequencer::Use use;
};

Sequencer& Seq()
{
    static Sequencer seq;
    return seq;
}

// The lowest free client number from 128 on, as the kernel gives them to programs.
int NewClient(Sequencer& s, Client client)
{
    int number = 128;
    while (s.clients.contains(number))
        ++number;
    s.clients[number] = std::move(client);
    return number;
}

// Marks a handle as in a call, and notes a second thread that calls it meanwhile.
class InCall {
public:
    explicit InCall(snd_seq_t* seq) : seq_(seq)
    {
        // fetch_add gives the count before this call, so anything but 0 means another call is
        // still inside. The lock is taken here for a moment, so an InCall has to be made before
        // its function takes the lock, or the thread would block on itself.
        if (seq_->inCall.fetch_add(1) != 0) {
            const std::lock_guard lock(Seq().lock);
            Seq().use.handleSharedAtOnce = true;
        }
    }
    ~InCall() { seq_->inCall.fetch_sub(1); }

private:
    snd_seq_t* seq_;
};

// Makes the descriptor readable for poll. Several wakes add up in the eventfd's counter, and a
// single read clears them all.
void Wake(snd_seq_t* seq)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(seq->eventFd, &one, sizeof one);
}
void Quiet(snd_seq_t* seq)
{
    // Takes the counter back to zero. The descriptor is non-blocking, so this returns at once when
    // there was nothing to clear.
    std::uint64_t ignored;
    [[maybe_unused]] const ssize_t n = ::read(seq->eventFd, &ignored, sizeof ignored);
}

// Into a program client's pool, or onto a test port's record; called with the lock held.
void Deliver(Sequencer& s, HeldEvent held, Key to)
{
    const auto client = s.clients.find(to.first);
    if (client == s.clients.end())
        return;
    // The event was passed by value, so each subscriber's copy gets its own destination address.
    held.event.dest.client = static_cast<unsigned char>(to.first);
    held.event.dest.port = static_cast<unsigned char>(to.second);
    if (snd_seq_t* seq = client->second.handle) {
        // A full pool drops the new event and keeps the old ones for now. The reader is woken all
        // the same, since it learns of the overrun only by reading.
        if (seq->pool.size() >= s.inputPool) {
            seq->overrun = true;
        } else {
            seq->pool.push_back(std::move(held));
        }
        Wake(seq);
        return;
    }
    const auto port = client->second.ports.find(to.second);
    if (port == client->second.ports.end())
        return;
    std::vector<std::uint8_t> bytes(256);
    snd_midi_event_t* decoder = nullptr;
    snd_midi_event_new(256, &decoder);
    // Turns off running status, so each recorded message begins with its status byte.
    snd_midi_event_no_status(decoder, 1);
    // SysEx is taken from the held copy, because the pointer inside the event may no longer be
    // valid.
    if (held.event.type == SND_SEQ_EVENT_SYSEX) {
        bytes = held.data;
    } else {
        const long n = snd_midi_event_decode(decoder, bytes.data(), static_cast<long>(bytes.size()), &held.event);
        // A decoding error, as for an event with no MIDI form, leaves an empty entry.
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    snd_midi_event_free(decoder);
    port->second.received.push_back(std::move(bytes));
}

void DeliverFrom(Sequencer& s, const HeldEvent& held, Key from)
{
    // Routing goes by subscription alone: an event from a port with two subscribers is delivered
    // twice, and one from a port with none disappears.
    for (const auto& [source, destination] : s.subscriptions)
        if (source == from)
            Deliver(s, held, destination);
}

void Announce(Sequencer& s, unsigned char type, int client, int port)
{
    // An announcement is an ordinary event from the system's announce port, so it reaches only
    // those subscribed to that port and takes up room in their pools.
    HeldEvent held;
    held.event.type = type;
    held.event.source.client = SND_SEQ_CLIENT_SYSTEM;
    held.event.source.port = SND_SEQ_PORT_SYSTEM_ANNOUNCE;
    held.event.data.addr.client = static_cast<unsigned char>(client);
    held.event.data.addr.port = static_cast<unsigned char>(port);
    DeliverFrom(s, held, {SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE});
}

void RemovePortLocked(Sequencer& s, Key port)
{
    // The subscriptions have to go with the port, since its number can be given out again and a
    // new port would inherit them.
    std::erase_if(s.subscriptions, [&](const auto& sub) { return sub.first == port || sub.second == port; });
    if (const auto client = s.clients.find(port.first); client != s.clients.end())
        client->second.ports.erase(port.second);
    Announce(s, SND_SEQ_EVENT_PORT_EXIT, port.first, port.second);
}

int Subscribe(snd_seq_t* seq, Key from, Key to)
{
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    // The system's announce port is not in the client map, so it is accepted as a source without a
    // lookup.
    const bool system = from == Key{SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE};
    const auto exists = [&](Key port) {
        const auto client = s.clients.find(port.first);
        return client != s.clients.end() && client->second.ports.contains(port.second);
    };
    if ((!system && !exists(from)) || !exists(to))
        return -ENOENT;
    (void)seq;
    // Being a set, it takes a repeated connection without error, and events still arrive once.
    s.subscriptions.insert({from, to});
    return 0;
}

} // namespace

extern "C" {

int snd_seq_open(snd_seq_t** handle, const char*, int, int)
{
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    auto* seq = new snd_seq_t;
    seq->eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    seq->client = NewClient(s, Client{"Client", seq, {}});
    ++s.use.openHandles;
    // The new handle has no subscriptions yet, so it does not hear its own start.
    Announce(s, SND_SEQ_EVENT_CLIENT_START, seq->client, 0);
    *handle = seq;
    return 0;
}

int snd_seq_close(snd_seq_t* seq)
{
    // No InCall here: its destructor would touch the handle after the delete. Once the client is
    // out of the map under the lock, no delivery can find the handle, so it can be freed after the
    // lock is released.
    Sequencer& s = Seq();
    {
        const std::lock_guard lock(s.lock);
        std::erase_if(s.subscriptions, [&](const auto& sub) { return sub.first.first == seq->client || sub.second.first == seq->client; });
        s.clients.erase(seq->client);
        --s.use.openHandles;
        Announce(s, SND_SEQ_EVENT_CLIENT_EXIT, seq->client, 0);
    }
    ::close(seq->eventFd);
    delete seq;
    return 0;
}

int snd_seq_client_id(snd_seq_t* seq) { return seq->client; }

int snd_seq_set_client_name(snd_seq_t* seq, const char* name)
{
    const InCall call(seq);
    const std::lock_guard lock(Seq().lock);
    Seq().clients[seq->client].name = name;
    return 0;
}

int snd_seq_nonblock(snd_seq_t*, int) { return 0; }

int snd_seq_create_simple_port(snd_seq_t* seq, const char* name, unsigned int caps, unsigned int)
{
    const InCall call(seq);
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    const int port = s.clients[seq->client].NewPort(Port{name, caps, {}});
    Announce(s, SND_SEQ_EVENT_PORT_START, seq->client, port);
    return port;
}

int snd_seq_delete_simple_port(snd_seq_t* seq, int port)
{
    const InCall call(seq);
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    // Reading the error also resets it, so one deletion fails, with the port left in place, and a
    // second try goes through.
    if (const int error = std::exchange(s.failPortDeletion, 0))
        return error;
    if (!s.clients[seq->client].ports.contains(port))
        return -ENOENT;
    RemovePortLocked(s, {seq->client, port});
    return 0;
}

int snd_seq_connect_from(snd_seq_t* seq, int myPort, int srcClient, int srcPort)
{
    const InCall call(seq);
    return Subscribe(seq, {srcClient, srcPort}, {seq->client, myPort});
}

int snd_seq_connect_to(snd_seq_t* seq, int myPort, int destClient, int destPort)
{
    const InCall call(seq);
    return Subscribe(seq, {seq->client, myPort}, {destClient, destPort});
}

int snd_seq_query_next_client(snd_seq_t* seq, snd_seq_client_info_t* info)
{
    const InCall call(seq);
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    // Looks for the first number above the one in the record: with clients 128 and 130, a walk
    // started at -1 gives 128, then 130, then -ENOENT.
    const auto next = s.clients.upper_bound(snd_seq_client_info_get_client(info));
    if (next == s.clients.end())
        return -ENOENT;
    snd_seq_client_info_set_client(info, next->first);
    snd_seq_client_info_set_name(info, next->second.name.c_str());
    return 0;
}

int snd_seq_query_next_port(snd_seq_t* seq, snd_seq_port_info_t* info)
{
    const InCall call(seq);
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    const auto client = s.clients.find(snd_seq_port_info_get_client(info));
    if (client == s.clients.end())
        return -ENOENT;
    // The record keeps the port in a byte: the -1 that starts a walk is 255, and the next is 0.
    const auto next = client->second.ports.lower_bound((snd_seq_port_info_get_port(info) + 1) & 0xFF);
    if (next == client->second.ports.end())
        return -ENOENT;
    snd_seq_port_info_set_port(info, next->first);
    snd_seq_port_info_set_name(info, next->second.name.c_str());
    snd_seq_port_info_set_capability(info, next->second.capabilities);
    return 0;
}

int snd_seq_poll_descriptors_count(snd_seq_t*, short) { return 1; }

int snd_seq_poll_descriptors(snd_seq_t* seq, struct pollfd* pfds, unsigned int space, short events)
{
    {
        const std::lock_guard lock(Seq().lock);
        // The armed failure shows as no descriptors filled in, and only once.
        if (std::exchange(Seq().failPollDescriptors, 0))
            return 0;
    }
    if (space < 1)
        return 0;
    pfds[0] = pollfd{seq->eventFd, events, 0};
    return 1;
}

int snd_seq_event_input(snd_seq_t* seq, snd_seq_event_t** ev)
{
    const InCall call(seq);
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    ++s.use.reads;
    seq->read = true;
    // Set by whichever comes second on a handle, the read here or the send in
    // snd_seq_event_output_direct, and kept until Reset.
    s.use.readAndSentOnOneHandle = s.use.readAndSentOnOneHandle || seq->sent;
    *ev = nullptr;
    // As the kernel does: an overrun is told at the next read, and what the pool held is gone.
    if (seq->overrun) {
        seq->overrun = false;
        // With room for two events, a third marks the overrun; the next read gives -ENOSPC and the
        // one after it -EAGAIN, the first two being lost as well.
        seq->pool.clear();
        Quiet(seq);
        return -ENOSPC;
    }
    if (seq->pool.empty()) {
        Quiet(seq);
        return -EAGAIN;
    }
    // Moved out of the pool, so the event and its bytes outlive the pop.
    seq->current = std::move(seq->pool.front());
    seq->pool.pop_front();
    if (seq->current.event.type == SND_SEQ_EVENT_SYSEX) {
        // Replaces the sender's pointer with one to the copy held in current.
        seq->current.event.data.ext.ptr = seq->current.data.data();
        seq->current.event.data.ext.len = static_cast<unsigned>(seq->current.data.size());
    }
    // The descriptor stays readable while events remain, so a caller that reads one event per poll
    // is woken again.
    if (seq->pool.empty())
        Quiet(seq);
    *ev = &seq->current.event;
    return static_cast<int>(seq->pool.size());
}

int snd_seq_event_output_direct(snd_seq_t* seq, snd_seq_event_t* ev)
{
    const InCall call(seq);
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    ++s.use.sends;
    seq->sent = true;
    s.use.readAndSentOnOneHandle = s.use.readAndSentOnOneHandle || seq->read;
    HeldEvent held;
    held.event = *ev;
    if (ev->type == SND_SEQ_EVENT_SYSEX) {
        const auto* bytes = static_cast<const std::uint8_t*>(ev->data.ext.ptr);
        // The caller may reuse its buffer as soon as this returns, while the event can wait in a
        // pool much longer.
        held.data.assign(bytes, bytes + ev->data.ext.len);
    }
    // The sender is this handle's client with the port named in the event; the destination written
    // in the event plays no part.
    DeliverFrom(s, held, {seq->client, ev->source.port});
    return static_cast<int>(sizeof *ev);
}

} // extern "C"

namespace fake_sequencer {

void Reset()
{
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    // Clients with a handle stay, because the program still holds them; only the test's own go.
    // Subscriptions are cleared for both.
    std::erase_if(s.clients, [](const auto& client) { return client.second.handle == nullptr; });
    s.subscriptions.clear();
    s.inputPool = 500;
    s.failPollDescriptors = 0;
    s.failPortDeletion = 0;
    s.use = Use{};
    // The record was just emptied, so handles still open are counted again; otherwise closing one
    // would take the count below zero.
    for (const auto& [id, client] : s.clients)
        s.use.openHandles += client.handle != nullptr;
}

Address AddPort(const std::string& clientName, const std::string& portName, unsigned capabilities)
{
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    // Ports added under one client name share a client. A program's client is passed over even
    // when its name is the same.
    const auto named = std::ranges::find_if(s.clients, [&](const auto& c) { return !c.second.handle && c.second.name == clientName; });
    int id = 0;
    if (named != s.clients.end()) {
        id = named->first;
    } else {
        id = NewClient(s, Client{clientName, nullptr, {}});
        Announce(s, SND_SEQ_EVENT_CLIENT_START, id, 0);
    }
    const int port = s.clients[id].NewPort(Port{portName, capabilities, {}});
    Announce(s, SND_SEQ_EVENT_PORT_START, id, port);
    return {id, port};
}

void RemovePort(Address port)
{
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    RemovePortLocked(s, {port.client, port.port});
}

void Send(Address from, std::span<const std::uint8_t> bytes, int times)
{
    Sequencer& s = Seq();
    std::vector<HeldEvent> events;
    snd_midi_event_t* encoder = nullptr;
    snd_midi_event_new(64 * 1024, &encoder);
    const std::uint8_t* data = bytes.data();
    long left = static_cast<long>(bytes.size());
    while (left > 0) {
        HeldEvent held;
        snd_seq_ev_clear(&held.event);
        // Each call uses up bytes until one event is complete: 90 3C 40 80 3C 00 gives two events
        // of three bytes each.
        const long used = snd_midi_event_encode(encoder, data, left, &held.event);
        if (used <= 0)
            break;
        data += used;
        left -= used;
        // The bytes so far do not complete a message, so there is nothing to send.
        if (held.event.type == SND_SEQ_EVENT_NONE)
            continue;
        if (held.event.type == SND_SEQ_EVENT_SYSEX) {
            // The bytes lie in the encoder's buffer, which the next message overwrites and the
            // free below releases.
            const auto* ext = static_cast<const std::uint8_t*>(held.event.data.ext.ptr);
            held.data.assign(ext, ext + held.event.data.ext.len);
        }
        held.event.source.client = static_cast<unsigned char>(from.client);
        held.event.source.port = static_cast<unsigned char>(from.port);
        events.push_back(std::move(held));
    }
    snd_midi_event_free(encoder);
    // Held over all the repeats, so no read comes in between: one event sent 501 times to an empty
    // pool of 500 is sure to overrun it.
    const std::lock_guard lock(s.lock);
    for (int i = 0; i < times; ++i)
        for (const HeldEvent& held : events)
            DeliverFrom(s, held, {from.client, from.port});
}

void SetInputPool(std::size_t events)
{
    // Applies from the next delivery on; events already held stay, even above a smaller limit.
    const std::lock_guard lock(Seq().lock);
    Seq().inputPool = events;
}

std::vector<std::vector<std::uint8_t>> Received(Address at)
{
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    const auto client = s.clients.find(at.client);
    // Checked first because the indexing below would otherwise create the missing port.
    if (client == s.clients.end() || !client->second.ports.contains(at.port))
        return {};
    return client->second.ports[at.port].received;
}

std::vector<Address> Readers(Address port)
{
    Sequencer& s = Seq();
    const std::lock_guard lock(s.lock);
    std::vector<Address> readers;
    for (const auto& [from, to] : s.subscriptions)
        if (from == Key{port.client, port.port})
            readers.push_back({to.first, to.second});
    return readers;
}

void FailNextPollDescriptors()
{
    const std::lock_guard lock(Seq().lock);
    Seq().failPollDescriptors = 1;
}

void FailNextPortDeletion(int error)
{
    const std::lock_guard lock(Seq().lock);
    Seq().failPortDeletion = error;
}

Use HandleUse()
{
    const std::lock_guard lock(Seq().lock);
    // The copy is made before the lock is released, so the caller gets figures that belong
    // together.
    return Seq().use;
}

} // namespace fake_sequencer
