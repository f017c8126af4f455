/*
 * Decides at initialisation whether this process goes on running or hands its launch to one that
 * already runs. Setup claims the named mutex first and looks for the message window only when that
 * mutex already existed, which makes the process an owner, an independent instance or one that
 * ends at once. The owner's window turns incoming data back into a launch and passes it to the
 * reaction. Initialisation and the event hook share one guard, and the exit event empties the
 * owner's part of it.
 */
#include "shell/extensions/single_instance.hpp"

#include <utility>

#include "platform/process.hpp"
#include "shell/extensions/instance_message.hpp"

namespace tavrino::shell {
namespace {

[[noreturn]] void forward_launch(platform::InstanceWindowPeer& running,
                                 platform::InstanceSystem& system) {
    const std::vector<std::string> arguments = system.command_line_arguments();
    // A current directory that cannot be read goes out as an empty string, so the launch is still
    // handed over.
    const std::string text =
        encode_instance_message(system.current_directory().value_or(std::string()), arguments);
    running.send(INSTANCE_MESSAGE_CODE, std::as_bytes(std::span(text)));
    // No window of the application exists yet and no exit hook runs.
    platform::exit_process(0);
}

platform::InstanceMessageHandler message_handler(ShellHandle shell,
                                                 SecondInstanceReaction reaction) {
    return [shell = std::move(shell), reaction = std::move(reaction)](
               std::uint64_t code, std::span<const std::byte> data) mutable {
        // Data under another code is dropped before decoding, which expects the instance-message
        // format.
        if (code != INSTANCE_MESSAGE_CODE) return;
        InstanceMessage message = decode_instance_message(data);
        if (reaction)
            reaction(shell, std::move(message.arguments), std::move(message.working_directory));
    };
}

}  // namespace

Result<> instance_guard_setup(SingleInstanceGuard& guard, ShellHandle& shell,
                              SecondInstanceReaction reaction, platform::InstanceSystem& system) {
    const InstanceNames names = instance_names(shell.context().settings.app_identifier);
    platform::InstanceMutexClaim claim = system.create_mutex(names.mutex_name);
    if (claim.existed) {
        if (auto running =
                system.find_message_window(names.message_class_name, names.message_window_title)) {
            forward_launch(*running, system);
        }
        // An instance of its own: the name stays held until the process ends.
        guard.independent_hold = std::move(claim.mutex);
        return {};
    }
    // The owner, also when the mutex could not be made.
    guard.mutex = std::move(claim.mutex);
    // The handler outlives this call, so it gets its own clone of the shell handle and takes over
    // the reaction.
    guard.message_window =
        system.create_message_window(names.message_class_name, names.message_window_title,
                                     message_handler(shell.clone(), std::move(reaction)));
    return {};
}

void release_instance_guard(SingleInstanceGuard& guard, const RunEvent& event) {
    if (event.kind != RunEventKind::exit) return;
    if (guard.mutex) {
        guard.mutex->release();
        guard.mutex.reset();
    }
    // Its handler holds the shell: this also ends that reference.
    guard.message_window.reset();
}

Extension single_instance_extension(SecondInstanceReaction reaction,
                                    platform::InstanceSystem& system) {
    auto guard = std::make_shared<SingleInstanceGuard>();
    Extension extension{.name = std::string(SINGLE_INSTANCE_EXTENSION)};
    // The reaction is moved out of the closure, hence `mutable`, so initialisation is meant to run
    // once. `system` is held by reference and must outlive the extension.
    extension.initialise = [guard, reaction = std::move(reaction), &system](
                               ShellHandle& shell, const json::Value&) mutable -> Result<> {
        return instance_guard_setup(*guard, shell, std::move(reaction), system);
    };
    extension.on_event = [guard](ShellHandle&, const RunEvent& event) {
        release_instance_guard(*guard, event);
    };
    return extension;
}

}  // namespace tavrino::shell
