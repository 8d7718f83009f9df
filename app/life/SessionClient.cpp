/*
 * Joins the program to the session server named by NSM_URL, then trades OSC messages with it over
 * one UDP socket. FromEnvironment makes the socket and registers the handlers, Join announces the
 * program and pumps the socket until an open, a refusal or the time bound, and AnswerOpen reports
 * how the open went. After that the caller watches Fd and calls Receive, which runs the handlers
 * on the calling thread. The handlers get the Link as their data pointer: they leave what came in
 * its fields for Join, or reach OnSave and OnShowWindow through its client pointer.
 */
#include "app/life/SessionClient.h"

#include "platform/sysutils/StrToInt.h"

#include <lo/lo.h>

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstdlib>

namespace {

constexpr int ApiMajor = 1;
constexpr int ApiMinor = 1;
constexpr int ErrorGeneral = -1;
constexpr int ErrorNotNow = -8;

// liblo hands each argument as a pointer into the message, which aligns it to 4 bytes only: a
// string is read as the bytes there, never through liblo's 8-byte union. Empty for an argument
// that is missing or not a string.
std::string StringArgument(const char* types, lo_arg** argv, int argc, int i)
{
    // The reply and error handlers are registered for any argument types, so the count and the
    // type letter are checked before the pointer is read as text.
    if (i >= argc || !types || types[i] != 's')
        return {};
    return std::string(reinterpret_cast<const char*>(argv[i]));
}


} // namespace

// liblo holds this object's raw address as handler data, so it lives on the heap and stays put
// when the unique_ptr owning it is moved.
struct TSessionClient::Link {
    lo_address server = nullptr;
    lo_server own = nullptr;
    std::string executable;
    // What came while joining.
    bool welcomed = false;
    std::optional<std::string> refused;  // the server's reason
    std::optional<Opened> opened;
    // Set once Join succeeds; from then on a further open is turned down.
    bool joined = false;
    TSessionClient* client = nullptr;

    ~Link()
    {
        if (own)
            lo_server_free(own);
        if (server)
            lo_address_free(server);
    }

    // The arguments go through C varargs, so they must match the type letters exactly: a const
    // char* for 's', an int for 'i'. "sis" takes text, number, text; a std::string has to be
    // passed as c_str().
    template <class... Arguments>
    void Send(const char* path, const char* types, Arguments... arguments)
    {
        lo_send_from(server, own, LO_TT_IMMEDIATE, path, types, arguments...);
    }

    static int Reply(const char*, const char* types, lo_arg** argv, int argc, lo_message, void* data)
    {
        auto& link = *static_cast<Link*>(data);
        if (StringArgument(types, argv, argc, 0) == "/nsm/server/announce")
            link.welcomed = true;
        return 0;
    }
    static int Error(const char*, const char* types, lo_arg** argv, int argc, lo_message, void* data)
    {
        auto& link = *static_cast<Link*>(data);
        // In an error message argument 0 is the path it answers, 1 the code and 2 the text, hence
        // the index 2. Errors about other paths are dropped.
        if (StringArgument(types, argv, argc, 0) == "/nsm/server/announce")
            link.refused = StringArgument(types, argv, argc, 2);
        return 0;
    }
    static int Open(const char*, const char* types, lo_arg** argv, int argc, lo_message, void* data)
    {
        auto& link = *static_cast<Link*>(data);
        if (link.joined) {
            // Without :switch: the server opens a client once; another session means another start.
            link.Send("/error", "sis", "/nsm/client/open", ErrorNotNow, "Keyshaper takes a session only when it starts");
            return 0;
        }
        // Stored without an answer: the program has yet to open the folder, and AnswerOpen replies
        // once it has.
        link.opened = Opened{StringArgument(types, argv, argc, 0), StringArgument(types, argv, argc, 1),
                             StringArgument(types, argv, argc, 2)};
        return 0;
    }
    static int Save(const char*, const char*, lo_arg**, int, lo_message, void* data)
    {
        auto& link = *static_cast<Link*>(data);
        // A save that comes before OnSave is set, during Join for instance, is answered with an
        // error, so the server does not take it as saved.
        const std::string error = link.client && link.client->OnSave ? link.client->OnSave() : QCoreApplication::translate("TSessionClient", "not open yet").toStdString();
        if (error.empty())
            link.Send("/reply", "ss", "/nsm/client/save", "saved");
        else
            link.Send("/error", "sis", "/nsm/client/save", ErrorGeneral, error.c_str());
        return 0;
    }
    static int Show(const char*, const char*, lo_arg**, int, lo_message, void* data)
    {
        auto& link = *static_cast<Link*>(data);
        if (link.client && link.client->OnShowWindow)
            link.client->OnShowWindow(true);
        return 0;
    }
    static int Hide(const char*, const char*, lo_arg**, int, lo_message, void* data)
    {
        auto& link = *static_cast<Link*>(data);
        if (link.client && link.client->OnShowWindow)
            link.client->OnShowWindow(false);
        return 0;
    }
    static int Ignore(const char*, const char*, lo_arg**, int, lo_message, void*) { return 0; }
};

std::unique_ptr<TSessionClient> TSessionClient::FromEnvironment(const std::string& executable,
                                                                const std::function<void(const std::string&)>& said)
{
    const char* url = std::getenv("NSM_URL");
    // An empty NSM_URL counts as unset: no session, and nothing is said.
    if (!url || !*url)
        return nullptr;
    auto link = std::make_unique<Link>();
    link->executable = executable;
    link->server = lo_address_new_from_url(url);
    const char* protocol = link->server ? nullptr : "";
    if (link->server && lo_address_get_protocol(link->server) != LO_UDP)
        protocol = "";
    if (protocol) {
        said(QCoreApplication::translate("TSessionClient", "NSM_URL %1 names no session server (osc.udp://host:port/): "
                                                           "running without a session")
                 .arg(QString::fromStdString(PrintableText(url)))
                 .toStdString());
        return nullptr;
    }
    // A null port lets the system pick a free one. The empty error handler keeps liblo quiet;
    // failure shows as a null server below.
    link->own = lo_server_new_with_proto(nullptr, LO_UDP, [](int, const char*, const char*) {});
    if (!link->own) {
        said(QCoreApplication::translate("TSessionClient", "no socket for the session server: running without a session").toStdString());
        return nullptr;
    }
    lo_server_add_method(link->own, "/reply", nullptr, &Link::Reply, link.get());
    lo_server_add_method(link->own, "/error", nullptr, &Link::Error, link.get());
    lo_server_add_method(link->own, "/nsm/client/open", "sss", &Link::Open, link.get());
    lo_server_add_method(link->own, "/nsm/client/save", "", &Link::Save, link.get());
    lo_server_add_method(link->own, "/nsm/client/show_optional_gui", "", &Link::Show, link.get());
    lo_server_add_method(link->own, "/nsm/client/hide_optional_gui", "", &Link::Hide, link.get());
    // liblo tries methods in the order they were added, so this catch-all has to stay last.
    lo_server_add_method(link->own, nullptr, nullptr, &Link::Ignore, link.get());  // session_is_loaded and the rest
    return std::unique_ptr<TSessionClient>(new TSessionClient(std::move(link)));
}

TSessionClient::TSessionClient(std::unique_ptr<Link> link) : link_(std::move(link)) { link_->client = this; }

// Defined here, where Link is complete, because the unique_ptr must be able to delete it.
TSessionClient::~TSessionClient() = default;

std::optional<TSessionClient::Opened> TSessionClient::Join(std::chrono::milliseconds bound,
                                                           const std::function<void(const std::string&)>& said)
{
    link_->Send("/nsm/server/announce", "sssiii", "Keyshaper", Capabilities, link_->executable.c_str(), ApiMajor, ApiMinor,
                static_cast<int>(::getpid()));
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!link_->opened && !link_->refused) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // Waits for one message in slices of at most 100 ms, and never past the deadline: with
        // 9950 ms left it waits 100, with 40 left it waits 40. Less than a whole millisecond left
        // counts as 0 and ends the loop.
        lo_server_recv_noblock(link_->own, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
    if (link_->refused) {
        said(QCoreApplication::translate("TSessionClient", "the session server refused Keyshaper: %1; running without a session")
                 .arg(QString::fromStdString(PrintableText(*link_->refused)))
                 .toStdString());
        return std::nullopt;
    }
    // The welcome alone is not enough to join; it just selects which of the two messages is told.
    if (!link_->opened) {
        said((link_->welcomed ? QCoreApplication::translate("TSessionClient", "the session server did not open Keyshaper in "
                                                                              "time: running without a session")
                              : QCoreApplication::translate("TSessionClient", "the session server did not answer: running "
                                                                              "without a session"))
                 .toStdString());
        return std::nullopt;
    }
    link_->joined = true;
    return link_->opened;
}

void TSessionClient::AnswerOpen(const std::string& error)
{
    if (error.empty())
        link_->Send("/reply", "ss", "/nsm/client/open", "opened");
    else
        link_->Send("/error", "sis", "/nsm/client/open", ErrorGeneral, error.c_str());
}

int TSessionClient::Fd() const { return lo_server_get_socket_fd(link_->own); }

void TSessionClient::Receive()
{
    // A zero timeout never blocks, and the loop drains all that is queued, since one wake-up of
    // the socket may stand for several messages.
    while (lo_server_recv_noblock(link_->own, 0) > 0) {
    }
}

void TSessionClient::TellDirty(bool dirty) { link_->Send(dirty ? "/nsm/client/is_dirty" : "/nsm/client/is_clean", ""); }

void TSessionClient::TellWindowShown(bool shown)
{
    link_->Send(shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden", "");
}
