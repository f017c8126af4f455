/*
 * Connects one window's platform callbacks to the rest of the shell. Navigations go to the gate,
 * drops and window events to the extensions, and page requests and posted messages to a page
 * channel shared by all windows, whose answers return through the callback that came with the
 * request. The callbacks lock a weak pointer to the registry's entry, so they can outlive it. A
 * destroyed event, once its handlers and hooks have run, removes the window and, if it was the
 * last, ends the event loop.
 */
#include "shell/window_events.hpp"

#include "shell/navigation_gate.hpp"
#include "shell/page_channel/access_decision.hpp"
#include "shell/page_channel/channel_store.hpp"
#include "shell/page_channel/page_request.hpp"
#include "shell/page_channel/posted_message.hpp"

namespace tavrino::shell {
namespace {

void window_gone(ShellHandle& shell, const std::shared_ptr<WindowEntry>& entry) {
    ShellState& state = shell.state();
    const auto it = state.windows.find(entry->label);
    // The pointer comparison keeps the registry intact if another window has since taken the same
    // label.
    if (it != state.windows.end() && it->second == entry) state.windows.erase(it);
    // The native window is inside its own callback: release it afterwards.
    if (entry->native) {
        // The posted task does nothing itself; it owns the native window, which is destroyed when
        // the loop drops the task. A shared_ptr is used because a lambda holding a unique_ptr
        // could not be copied. `entry->native` is null from here on, so requests through remaining
        // handles fail as closed.
        state.desktop->post(
            [native = std::shared_ptr<platform::NativeWebWindow>(std::move(entry->native))] {});
    }
    if (state.windows.empty() && !state.exiting) {
        // Set before the hooks run, so a window that goes away during them does not send
        // exit_requested or quit a second time.
        state.exiting = true;
        dispatch_run_event(shell, RunEvent{.kind = RunEventKind::exit_requested});
        state.desktop->quit();
    }
}

// The page channel of the running application, made at its first use.
struct PageChannelFacility {
    // `channel` points into the ShellState for the context and the extension list, so both must
    // stay in place while it is used.
    page_channel::PageChannel channel;
    page_channel::ChannelStore store;
};

// The first page request or message builds the facility and stores it as extension state; later
// calls from any window get the same one back, so they share one ChannelStore.
std::shared_ptr<PageChannelFacility> page_channel_of(ShellHandle& shell) {
    if (auto existing = shell.extension_state<PageChannelFacility>(page_channel::CHANNEL_EXTENSION))
        return existing;
    ShellState& state = shell.state();
    auto facility = std::make_shared<PageChannelFacility>();
    facility->channel.context = &state.context;
    facility->channel.invoke_key = state.invoke_key;
    facility->channel.extensions = &state.extensions;
    facility->channel.protocols.assign({"ipc"});
    for (Extension& extension : state.extensions) {
        // Only the extension with the channel's name gets the built-in command hook, and not if it
        // already has one. The hook's copy of `facility` keeps the store alive as long as the hook
        // exists.
        if (extension.name == page_channel::CHANNEL_EXTENSION && !extension.on_page_command) {
            extension.on_page_command = [facility](page_channel::PageInvocation& invocation) {
                return page_channel::answer_channel_command(facility->store, invocation);
            };
        }
    }
    shell.set_extension_state(page_channel::CHANNEL_EXTENSION, facility);
    return facility;
}

page_channel::HeaderList headers_of(const std::vector<std::pair<std::string, std::string>>& pairs) {
    page_channel::HeaderList headers;
    for (const auto& [name, value] : pairs) headers.push_back({name, value});
    return headers;
}

platform::SchemeResponse response_of(page_channel::HttpAnswer answer) {
    platform::SchemeResponse response{answer.status, {}, std::move(answer.body)};
    for (auto& header : answer.headers)
        response.headers.emplace_back(std::move(header.name), std::move(header.value));
    return response;
}

// Answers one request made by a page. The reading step yields either a finished HTTP answer, sent
// at once, or a command, which goes to the page channel and is answered through `respond`.
void on_page_request(ShellHandle& shell, const std::shared_ptr<WindowEntry>& live,
                     platform::SchemeRequest request, const platform::SchemeResponder& respond) {
    page_channel::PageRequest read{std::move(request.method), std::move(request.address),
                                   headers_of(request.headers), std::move(request.body)};
    // `live` may be null here. The label reads further down rely on this call giving an answer,
    // not a command, whenever the flag is false.
    auto outcome = page_channel::read_page_request(read, live && live->native);
    if (auto* answer = std::get_if<page_channel::HttpAnswer>(&outcome)) {
        respond(response_of(std::move(*answer)));
        return;
    }
    const auto facility = page_channel_of(shell);
    // The window's label fills both fields of the caller. The responder copies `respond`, so an
    // answer may come after this function has returned.
    page_channel::handle_page_command(
        facility->channel, {live->label, live->label},
        std::move(std::get<page_channel::PageCommand>(outcome)),
        page_channel::Responder([respond](const page_channel::Answer& answer) {
            respond(response_of(page_channel::encode_answer(answer)));
        }));
}

// The message counterpart of on_page_request: there is no response to fill in, so results go back
// as scripts run in the page.
void on_message_posted(ShellHandle& shell, const std::shared_ptr<WindowEntry>& live,
                       std::string_view text, std::string_view page_address,
                       const platform::PageScriptRunner& run) {
    auto page = url::parse_address(page_address);
    if (!page) return;  // the web view reports only valid addresses
    auto command = page_channel::read_posted_message(text, *page);
    if (!command) {
        // Without a readable command there are no callback ids to answer to, so the error goes to
        // the page's console.
        run(page_channel::console_error_script(command.error().text));
        return;
    }
    // Both ids are taken out before the command is moved away, because the answer script needs
    // them later.
    const std::uint32_t callback = command->callback_id;
    const std::uint32_t error = command->error_id;
    const auto facility = page_channel_of(shell);
    page_channel::handle_page_command(
        facility->channel, {live->label, live->label}, std::move(*command),
        page_channel::Responder([run, callback, error](const page_channel::Answer& answer) {
            run(page_channel::answer_script(answer, callback, error));
        }));
}

}  // namespace

void dispatch_run_event(ShellHandle& shell, const RunEvent& event) {
    // The loop walks the live list, so a hook must not add or remove extensions.
    for (const Extension& extension : shell.state().extensions)
        if (extension.on_event) extension.on_event(shell, event);
}

platform::WebWindowEvents window_events_for(ShellHandle shell,
                                            const std::shared_ptr<WindowEntry>& entry) {
    // The entry owns the native window. If that window keeps these callbacks, a strong pointer
    // here would form a cycle and the entry would never be freed.
    const std::weak_ptr<WindowEntry> weak = entry;
    platform::WebWindowEvents events;
    events.navigation_starting = [shell, weak](std::string_view target) mutable {
        const auto live = weak.lock();
        if (!live) return true;
        return navigation_gate(shell, live->label, live->navigation_rule, target);
    };
    // Nothing opens: the request is handled by doing nothing.
    events.new_window_requested = [](std::string_view) {};
    events.file_drop = [shell, weak](const platform::FileDropEvent& drop) mutable {
        const auto live = weak.lock();
        if (!live) return;
        // The event borrows the label and `drop`; a hook that needs them after it returns must
        // copy them.
        dispatch_run_event(
            shell,
            RunEvent{.kind = RunEventKind::file_drop, .window_label = live->label, .drop = &drop});
    };
    events.window_event = [shell, weak](const platform::WindowEvent& event) mutable {
        const auto live = weak.lock();
        if (!live) return;
        // The window's own handlers come first, then the extensions, and removal last, so all of
        // them see the destroyed event while the window is still in the registry. `live` keeps the
        // entry alive through window_gone.
        for (const auto& handler : live->event_handlers) handler(event);
        dispatch_run_event(shell, RunEvent{.kind = RunEventKind::window_event,
                                           .window_label = live->label,
                                           .window = &event});
        if (event.kind == platform::WindowEventKind::destroyed) window_gone(shell, live);
    };
    events.page_request = [shell, weak](platform::SchemeRequest request,
                                        const platform::SchemeResponder& respond) mutable {
        // The entry is passed on even when it is gone, so the request still gets an answer; a
        // posted message from a closed window is dropped instead.
        on_page_request(shell, weak.lock(), std::move(request), respond);
    };
    events.message_posted = [shell, weak](std::string_view text, std::string_view page_address,
                                          const platform::PageScriptRunner& run) mutable {
        const auto live = weak.lock();
        if (live) on_message_posted(shell, live, text, page_address, run);
    };
    return events;
}

}  // namespace tavrino::shell
