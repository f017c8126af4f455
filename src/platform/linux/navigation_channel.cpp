#include "platform/linux/navigation_channel.hpp"

#include <dlfcn.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/linux/web_process_protocol.hpp"
#include "platform/process.hpp"

namespace tavrino::platform::gtk {
namespace {

// A web process's extension opens its channel as the process starts; one
// that has not after this long is reported (the navigations stay held).
constexpr guint CHANNEL_WAIT_S = 10;

// Read at most this much per turn of the loop, so that a web process that
// writes without end cannot keep the loop to itself.
constexpr std::size_t READ_STEP = 64U << 10;

}  // namespace

Result<std::filesystem::path> web_process_extension_folder() {
    const auto program = executable_path();
    if (!program) return fail("the program's own location is unknown (/proc/self/exe)");
    const std::filesystem::path folder =
        program->parent_path() / std::string(web_process::EXTENSION_FOLDER);
    const std::filesystem::path file = folder / std::string(web_process::EXTENSION_FILE);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return fail("the web-process extension " + file.string() +
                    " is missing: it is installed beside the program");
    }
    // Loaded here once as the web processes will load it, so that a file that
    // cannot be used stops the start, not the first page.
    void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = ::dlerror();
        return fail("the web-process extension " + file.string() +
                    " cannot be loaded: " + (reason != nullptr ? reason : "unknown error"));
    }
    const bool has_entry = ::dlsym(module, web_process::EXTENSION_ENTRY) != nullptr;
    ::dlclose(module);
    if (!has_entry) {
        return fail("the web-process extension " + file.string() + " has no entry " +
                    web_process::EXTENSION_ENTRY);
    }
    return folder;
}

NavigationChannel::NavigationChannel(WebKitWebContext* context, WebKitWebView* view, Ask ask)
    : context_(context), view_(view), ask_(std::move(ask)) {
    g_signal_connect(view_, "load-failed", G_CALLBACK(&NavigationChannel::on_load_failed), nullptr);
    g_signal_connect(context_, "user-message-received",
                     G_CALLBACK(&NavigationChannel::on_context_message), this);
}

NavigationChannel::~NavigationChannel() {
    g_signal_handlers_disconnect_by_data(context_, this);
    if (wait_timer_ != 0) g_source_remove(wait_timer_);
    g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(&on_load_failed),
                                         nullptr);
    for (const Channel& channel : channels_) {
        g_source_remove(channel.watch);
        ::close(channel.fd);
    }
    // Navigations still held never proceed.
    for (auto& decision : held_) webkit_policy_decision_ignore(decision.get());
}

void NavigationChannel::hold_until_ready(WebKitPolicyDecision* decision) {
    if (ready_) {
        webkit_policy_decision_use(decision);
        return;
    }
    held_.emplace_back(static_cast<WebKitPolicyDecision*>(g_object_ref(decision)));
    if (wait_timer_ == 0)
        wait_timer_ = g_timeout_add_seconds(CHANNEL_WAIT_S, &NavigationChannel::on_wait_over, this);
}

gboolean NavigationChannel::on_wait_over(gpointer data) {
    auto* self = static_cast<NavigationChannel*>(data);
    self->wait_timer_ = 0;
    if (!self->ready_) {
        write_stderr("the web-process extension " + std::string(web_process::EXTENSION_FOLDER) +
                     "/" + std::string(web_process::EXTENSION_FILE) +
                     " beside the program did not start in the web process: no page is loaded\n");
    }
    return G_SOURCE_REMOVE;
}

// A refused navigation fails on the address it was turned to: the page stays
// where it was, with no error page in its place.
gboolean NavigationChannel::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                           GError*, gpointer) {
    return g_strcmp0(failing_uri, web_process::REFUSED_ADDRESS) == 0 ? TRUE : FALSE;
}

gboolean NavigationChannel::on_context_message(WebKitWebContext*, WebKitUserMessage* message,
                                               gpointer data) {
    auto* self = static_cast<NavigationChannel*>(data);
    if (g_strcmp0(webkit_user_message_get_name(message), web_process::NAVIGATION_CHANNEL_MESSAGE) !=
        0)
        return FALSE;
    GUnixFDList* descriptors = webkit_user_message_get_fd_list(message);
    if (descriptors != nullptr && g_unix_fd_list_get_length(descriptors) == 1) {
        const int fd = g_unix_fd_list_get(descriptors, 0, nullptr);  // a copy of its own
        if (fd >= 0) self->open(fd);
    }
    return TRUE;
}

void NavigationChannel::open(int fd) {
    const guint watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                      &NavigationChannel::on_readable, this);
    channels_.push_back({fd, watch});
    if (ready_) return;
    ready_ = true;
    if (wait_timer_ != 0) g_source_remove(wait_timer_);
    wait_timer_ = 0;
    auto held = std::move(held_);
    held_.clear();
    for (auto& decision : held) webkit_policy_decision_use(decision.get());
}

void NavigationChannel::close(int fd) {
    const auto found = std::ranges::find(channels_, fd, &Channel::fd);
    if (found == channels_.end()) return;
    ::close(found->fd);
    channels_.erase(found);
}

gboolean NavigationChannel::on_readable(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<NavigationChannel*>(data);
    if (self->answer(fd)) return G_SOURCE_CONTINUE;
    self->close(fd);
    return G_SOURCE_REMOVE;
}

// Reads what the web process has sent, never waiting for more, and answers
// each whole question; false when the channel is of no further use.
bool NavigationChannel::answer(int fd) {
    const auto found = std::ranges::find(channels_, fd, &Channel::fd);
    if (found == channels_.end()) return false;
    std::string& pending = found->pending;
    const std::size_t had = pending.size();
    pending.resize(had + READ_STEP);
    ssize_t got = -1;
    do {
        got = ::recv(fd, pending.data() + had, READ_STEP, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    pending.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (got == 0) return false;  // the web process has gone

    // The whole questions are taken out before the rule is asked.
    struct Question {
        std::uint64_t page_id;
        std::string target;
    };
    std::vector<Question> questions;
    std::size_t used = 0;
    for (;;) {
        web_process::QuestionHeader header{};
        if (pending.size() - used < sizeof header) break;
        std::memcpy(&header, pending.data() + used, sizeof header);
        if (header.target_length > web_process::MAX_TARGET_LENGTH) return false;
        if (pending.size() - used - sizeof header < header.target_length) break;
        questions.push_back(
            {header.page_id, pending.substr(used + sizeof header, header.target_length)});
        used += sizeof header + header.target_length;
    }
    pending.erase(0, used);
    if (questions.empty()) return true;

    std::vector<std::uint8_t> replies;
    for (const Question& question : questions) {
        // Only this web view's main frame is asked about here.
        const bool proceed = question.page_id == webkit_web_view_get_page_id(view_) &&
                             (!ask_ || ask_(question.target));
        replies.push_back(proceed ? web_process::PROCEED : web_process::CANCEL);
    }
    // The extension waits for each answer before its next question, so the
    // answers fit; one that does not read them loses its channel rather than
    // holding the loop.
    const ssize_t sent = ::send(fd, replies.data(), replies.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(replies.size());
}

}  // namespace tavrino::platform::gtk
