#pragma once
// A session server of the tests' own, speaking the New Session Manager protocol on liblo: it
// keeps every message a client sends (its path, its arguments as text, who sent it), answers the
// announce as a server does, and sends the server's requests to the client that announced.

#include <lo/lo.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class StandInSessionServer {
public:
    struct Message {
        std::string Path;
        std::vector<std::string> Arguments;  // strings as they are, numbers in decimal
        std::string From;                    // the sender's URL
        std::chrono::steady_clock::time_point At;
    };

    StandInSessionServer()
    {
        thread_ = lo_server_thread_new_with_proto(nullptr, LO_UDP, [](int, const char*, const char*) {});
        if (!thread_)
            return;
        lo_server_thread_add_method(thread_, nullptr, nullptr, &StandInSessionServer::Heard, this);
        lo_server_thread_start(thread_);
    }
    ~StandInSessionServer()
    {
        if (thread_) {
            lo_server_thread_stop(thread_);
            lo_server_thread_free(thread_);
        }
    }
    StandInSessionServer(const StandInSessionServer&) = delete;
    StandInSessionServer& operator=(const StandInSessionServer&) = delete;

    bool Ready() const { return thread_ != nullptr; }
    std::string Url() const
    {
        char* url = lo_server_thread_get_url(thread_);
        std::string kept = url ? url : "";
        std::free(url);
        return kept;
    }

    // The first message on `path` after the `skip` earlier ones, waiting `limit` at most.
    std::optional<Message> WaitFor(const std::string& path, std::size_t skip = 0,
                                   std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(mutex_);
        std::optional<Message> found;
        heard_.wait_for(lock, limit, [&] {
            std::size_t seen = 0;
            for (const Message& m : messages_)
                if (m.Path == path && seen++ == skip) {
                    found = m;
                    return true;
                }
            return false;
        });
        return found;
    }
    std::vector<Message> Messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::size_t Count(const std::string& path) const
    {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const Message& m : messages_)
            n += m.Path == path;
        return n;
    }

    // The server's side of a message, to `to` (a client's URL), from the server's own socket.
    template <class... Arguments>
    void Send(const std::string& to, const char* path, const char* types, Arguments... arguments)
    {
        lo_address target = lo_address_new_from_url(to.c_str());
        lo_send_from(target, lo_server_thread_get_server(thread_), LO_TT_IMMEDIATE, path, types, arguments...);
        lo_address_free(target);
    }
    // The welcome a server gives an announce.
    void Welcome(const std::string& to)
    {
        Send(to, "/reply", "ssss", "/nsm/server/announce", "welcome", "stand-in", ":server-control:");
    }
    void Open(const std::string& to, const std::string& path, const std::string& name, const std::string& id)
    {
        Send(to, "/nsm/client/open", "sss", path.c_str(), name.c_str(), id.c_str());
    }

private:
    static int Heard(const char* path, const char* types, lo_arg** argv, int argc, lo_message message, void* data)
    {
        auto& self = *static_cast<StandInSessionServer*>(data);
        Message kept{path, {}, {}, std::chrono::steady_clock::now()};
        for (int i = 0; i < argc; ++i) {
            // Arguments sit 4-byte aligned in the message: read as bytes, not through liblo's union.
            const char* at = reinterpret_cast<const char*>(argv[i]);
            switch (types[i]) {
            case 's':
                kept.Arguments.emplace_back(at);
                break;
            case 'i': {
                std::int32_t value = 0;
                std::memcpy(&value, at, sizeof value);
                kept.Arguments.push_back(std::to_string(value));
                break;
            }
            case 'f': {
                float value = 0;
                std::memcpy(&value, at, sizeof value);
                kept.Arguments.push_back(std::to_string(value));
                break;
            }
            default:
                kept.Arguments.emplace_back("?");
            }
        }
        if (lo_address from = lo_message_get_source(message)) {
            char* url = lo_address_get_url(from);
            kept.From = url ? url : "";
            std::free(url);
        }
        {
            std::lock_guard lock(self.mutex_);
            self.messages_.push_back(std::move(kept));
        }
        self.heard_.notify_all();
        return 0;
    }

    lo_server_thread thread_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable heard_;
    std::vector<Message> messages_;
};
