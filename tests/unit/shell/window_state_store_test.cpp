// The store on disk and in the running shell: the file read at start, the
// save at exit after the single-instance guard's exit hook, and saves that
// fail without harming the file already there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "platform/atomic_file.hpp"
#include "shell/extensions/window_state.hpp"
#include "shell/run.hpp"
#include "shell/shell_handle.hpp"
#include "shell/web_window.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_home.hpp"
#include "window_state_fake_window.hpp"

namespace tavrino::shell {
namespace {

namespace fs = std::filesystem;
using testing::FakeDesktop;
using testing::StateWindow;
using testing::TempHome;

// Binary mode keeps the bytes as stored, so comparisons with formatted text are exact. A file that
// cannot be opened gives an empty string, the same as an empty file; tests that must tell the two
// apart ask `fs::exists`.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the parent folders first, since opening a stream creates no folders. Any earlier content
// is replaced, and the temporary stream closes at the end of its statement, so the bytes are
// written out before the caller goes on.
void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Lists one level only, in an order the library leaves open. Callers therefore compare against a
// single expected entry or scan them all, and never rely on a sequence.
std::vector<fs::path> folder_entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
    return entries;
}

// The values are width, height, x, y, prev_x and prev_y, then maximized, visible, decorated and
// fullscreen. The six numbers all differ, so two swapped fields would show up in a comparison.
const WindowStateRecord SAVED{800, 600, 300, 200, 40, 30, false, true, true, false};

TEST(WindowStateFiles, ThePathIsTheRoamingFolderTheIdentifierAndTheName) {
    TempHome home;
    const auto path = window_state_file_path("com.kuvbrenta.tavrino");
    ASSERT_TRUE(path.has_value());
    // Both sides start from the same base folder, so this holds whether or not the temporary home
    // managed to redirect it.
    EXPECT_EQ(*path,
              *platform::roaming_app_data_base() / "com.kuvbrenta.tavrino" / ".window-state.json");
}

TEST(WindowStateFiles, LoadingGivesTheRecordsOrNothingAtAll) {
    TempHome home;
    const fs::path file = home.root() / "state" / ".window-state.json";
    EXPECT_TRUE(load_window_state_file(std::nullopt).empty());
    EXPECT_TRUE(load_window_state_file(file).empty());  // missing
    put(file, format_window_state_file({{"principale", SAVED}}));
    EXPECT_EQ(load_window_state_file(file), (WindowStateMap{{"principale", SAVED}}));
    // The three bytes are a UTF-8 byte order mark. The loader does not skip it, so an otherwise
    // valid file yields no records at all.
    put(file, "\xEF\xBB\xBF" + format_window_state_file({{"principale", SAVED}}));
    EXPECT_TRUE(load_window_state_file(file).empty());
    // The regular file has to go first, because a folder cannot be created at a path a file
    // already occupies.
    fs::remove(file);
    fs::create_directories(file);  // a folder, not a file
    EXPECT_TRUE(load_window_state_file(file).empty());
}

TEST(WindowStateFiles, ASaveCapturesLiveWindowsCreatesTheFolderAndWritesEveryRecord) {
    TempHome home;
    const fs::path file = home.root() / "a" / "b" / ".window-state.json";
    // The labels overlap only in part with the windows passed below: "principale" has both a
    // record and a window, "gone" has a record alone, and "new" has a window alone.
    WindowStateStore store({{"principale", SAVED}, {"gone", DEFAULT_WINDOW_STATE}});
    StateWindow window;
    window.size = {1024, 700};
    window.position = {-8, 0};
    // Neither "a" nor "b" exists yet, so success here also depends on the save creating nested
    // folders.
    ASSERT_TRUE(write_window_state_file(store, file, {{"principale", &window}, {"new", &window}},
                                        ALL_STATE_FLAGS));
    // Capturing replaces size and position but keeps the previous corner: 800x600 at (300, 200)
    // becomes 1024x700 at (-8, 0), while (40, 30) stays from SAVED. The negative x must survive
    // unchanged.
    const WindowStateMap expected = {
        {"principale", {1024, 700, -8, 0, 40, 30, false, true, true, false}},
        {"gone", DEFAULT_WINDOW_STATE}};
    EXPECT_EQ(contents(file), format_window_state_file(expected));
    EXPECT_EQ(*store.cache.lock(), expected);  // no record made for "new"
    // The saved file is the folder's only entry, so no temporary file remains after a successful
    // save.
    EXPECT_EQ(folder_entries(file.parent_path()), std::vector<fs::path>{file});
}

TEST(WindowStateFiles, AFailedSaveLeavesThePreviousFileWhole) {
    TempHome home;
    const fs::path file = home.root() / ".window-state.json";
    const std::string previous = format_window_state_file({{"principale", SAVED}});
    put(file, previous);

    // A window that cannot be asked: nothing is written.
    WindowStateStore store({{"principale", DEFAULT_WINDOW_STATE}});
    // The store holds the default record while the file holds SAVED, so a write that went through
    // would change the contents and be noticed.
    StateWindow broken;
    broken.failing = {"is_visible"};
    EXPECT_FALSE(write_window_state_file(store, file, {{"principale", &broken}}, ALL_STATE_FLAGS));
    EXPECT_EQ(contents(file), previous);

    // A folder that cannot be made: the error names it.
    put(home.root() / "plain", "x");
    auto blocked =
        write_window_state_file(store, home.root() / "plain" / "f.json", {}, ALL_STATE_FLAGS);
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().text.find("plain"), std::string::npos) << blocked.error().text;

#ifndef _WIN32
    // The disk fills up in the middle of the write.
    const std::string large(1 << 20, ' ');
    struct sigaction ignore {};
    struct sigaction before {};
    // Exceeding the file size limit raises SIGXFSZ, whose default action ends the process. With
    // the signal ignored, the write returns an error that the code under test can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit drops. Keeping the hard limit lets an unprivileged process raise the
    // soft one again afterwards.
    const rlimit small{4096, limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    auto replaced = platform::replace_file_atomically(file, "{" + large + "}");
    // Limit and signal handling are process-wide, so both are restored before the assertions: a
    // failing ASSERT returns from the test at once and would leave them in force for later tests.
    // The limit goes back first, so the default signal action never meets the small limit.
    setrlimit(RLIMIT_FSIZE, &limit);
    sigaction(SIGXFSZ, &before, nullptr);
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.error().text.find("cannot write"), std::string::npos)
        << replaced.error().text;
    EXPECT_EQ(contents(file), previous);
#endif
    // No temporary file is left behind.
    for (const fs::path& entry : folder_entries(home.root()))
        EXPECT_EQ(entry.filename().string().find(".tmp"), std::string::npos) << entry;
}

TEST(WindowStateFiles, ReplacingAndReadingWholeFiles) {
    TempHome home;
    const fs::path file = home.root() / "f";
    EXPECT_FALSE(platform::read_whole_file(file, 64));
    // The length 7 is explicit (3 + 1 + 3) because building the string from the literal alone
    // would stop at the zero byte and keep just "one".
    ASSERT_TRUE(platform::replace_file_atomically(file, std::string("one\0two", 7)));
    EXPECT_EQ(platform::read_whole_file(file, 64), std::string("one\0two", 7));
    // Empty content is a valid value: reading it back gives an empty string, unlike the missing
    // file above, which gives no value.
    ASSERT_TRUE(platform::replace_file_atomically(file, ""));
    EXPECT_EQ(platform::read_whole_file(file, 64), "");
    // Replacing a file does not create its parent folder; that step belongs to the window state
    // save.
    EXPECT_FALSE(platform::replace_file_atomically(home.root() / "missing" / "f", "x"));
    EXPECT_EQ(folder_entries(home.root()), std::vector<fs::path>{file});
}

// ---- In the running shell ---------------------------------------------------

context::AppContext test_context() {
    auto built = context::build_app_context(context::AssetTable{});
    EXPECT_TRUE(built.has_value());
    return std::move(*built);
}

// Filled through references while the shell runs and returned once it has ended. The shared
// pointers keep the window records readable after that.
struct ShellRun {
    std::vector<std::string> seen;  // what the neighbour extensions saw of the file
    std::vector<std::shared_ptr<testing::FakeWindowRecord>> windows;
};

// Runs the shell with "single-instance", "window-state" and "opener" (the
// first and last only looking at the file), opens "principale", lets
// `script` act on the desktop and closes the window.
ShellRun run_shell(const fs::path& file, std::function<void(FakeDesktop&)> script = {}) {
    ShellRun run;
    const auto neighbour = [&](std::string name) {
        Extension e{.name = name};
        // `name` is copied because the parameter ends when `neighbour` returns, while the hook is
        // called later. `run` and `file` outlive the shell run, so references are enough.
        e.on_event = [&run, &file, name](ShellHandle&, const RunEvent& event) {
            // Window events are left out, so the expected list does not depend on how many of them
            // a run produces.
            if (event.kind == RunEventKind::window_event) return;
            run.seen.push_back(name + (event.kind == RunEventKind::exit ? " exit" : " other") +
                               (fs::exists(file) ? ": file" : ": none"));
        };
        return e;
    };
    ShellBuilder builder = make_shell_builder();
    // Registration order matters: exit hooks run in this order, so the first neighbour looks
    // before the save and the last one after it.
    register_extension(builder, neighbour("single-instance"));
    register_extension(builder, window_state_extension());
    register_extension(builder, neighbour("opener"));
    set_setup_step(builder, [](ShellHandle& shell) -> Result<> {
        auto spec = web_window_spec("principale", *url::parse_address("https://a.example"));
        // The fake window reports this size back at close, which is why 1100 and 700 turn up in
        // the records the tests expect.
        spec.content_size = {1100, 700};
        auto window = create_web_window(shell, std::move(spec));
        if (!window) return std::unexpected(window.error());
        return {};
    });
    auto code = run_until_exit(std::move(builder), test_context(),
                               testing::fake_desktop_factory([&run, script](FakeDesktop& self) {
                                   // The list is copied before the script and the closing can act
                                   // on it.
                                   run.windows = self.windows;
                                   // The default script is an empty function, and calling one
                                   // would throw.
                                   if (script) script(self);
                                   self.close_window(0);
                               }));
    EXPECT_TRUE(code.has_value());
    return run;
}

TEST(WindowStateInTheShell, AFirstRunRecordsTheWindowAndWritesOnceAfterTheGuardsExitHook) {
    TempHome home;
    // Without redirection the test would work on the roaming folder of whoever runs it, so it is
    // skipped instead.
    if (!home.redirectable()) GTEST_SKIP() << "the roaming folder cannot be redirected here";
    const fs::path file = *window_state_file_path("com.kuvbrenta.tavrino");
    const ShellRun run = run_shell(file);
    // Only the exit event writes; the guard's exit hook runs before it.
    EXPECT_EQ(run.seen,
              (std::vector<std::string>{"single-instance other: none", "opener other: none",
                                        "single-instance other: none", "opener other: none",
                                        "single-instance exit: none", "opener exit: file"}));
    ASSERT_EQ(run.windows.size(), 1u);
    // The window was shown and focused, and its size and position recorded.
    const auto& requests = run.windows[0]->requests;
    // With no saved record nothing is applied: no position, size or decoration request comes
    // before the window is shown.
    EXPECT_EQ(requests, (std::vector<std::string>{"show", "set_focus"}));
    EXPECT_EQ(contents(file),
              format_window_state_file(
                  {{"principale", {1100, 700, 0, 0, 0, 0, false, true, true, false}}}));
}

TEST(WindowStateInTheShell, ASavedRecordIsAppliedAndOtherLabelsAreWrittenBackUnchanged) {
    TempHome home;
    if (!home.redirectable()) GTEST_SKIP() << "the roaming folder cannot be redirected here";
    const fs::path file = *window_state_file_path("com.kuvbrenta.tavrino");
    const WindowStateRecord other{1, 2, 3, 4, 5, 6, true, false, false, true};
    // The two records use different shapes, a plain array and an object with named fields, and the
    // object carries an unknown key. Both must load; the save then writes them in one common
    // format.
    put(file, R"({"autre": [1, 2, 3, 4, 5, 6, true, false, false, true], "principale": )"
              R"({"extra": 1, "width": 800, "height": 600, "x": 300, "y": 200, "prev_x": 40,)"
              R"( "prev_y": 30, "maximized": false, "visible": true, "decorated": true,)"
              R"( "fullscreen": false}})");
    const ShellRun run = run_shell(file, [](FakeDesktop& desktop) {
        // The user moves the window before closing it.
        desktop.windows[0]->events.window_event(
            {.kind = platform::WindowEventKind::moved, .position = {12, 34}});
    });
    // The saved state is applied before the window is shown and focused. `maximized` is false in
    // the record, and no request for it appears.
    EXPECT_EQ(run.windows[0]->requests,
              (std::vector<std::string>{"set_decorations", "set_outer_position", "set_inner_size",
                                        "set_fullscreen", "show", "set_focus"}));
    // The move keeps the corner before it; at close the fake window reports
    // its creation size and the position (0, 0).
    EXPECT_EQ(contents(file),
              format_window_state_file(
                  {{"autre", other},
                   {"principale", {1100, 700, 0, 0, 300, 200, false, true, true, false}}}));
}

TEST(WindowStateInTheShell, AnUnreadableFileStartsEmptyAndIsReplacedAtExit) {
    TempHome home;
    if (!home.redirectable()) GTEST_SKIP() << "the roaming folder cannot be redirected here";
    const fs::path file = *window_state_file_path("com.kuvbrenta.tavrino");
    // The record has three values instead of ten, and text follows the closing brace. The run goes
    // on as if no file existed, and the exit save overwrites it.
    put(file, R"({"principale": [1, 2, 3]} trailing)");
    const ShellRun run = run_shell(file);
    EXPECT_EQ(run.windows[0]->requests, (std::vector<std::string>{"show", "set_focus"}));
    EXPECT_EQ(contents(file),
              format_window_state_file(
                  {{"principale", {1100, 700, 0, 0, 0, 0, false, true, true, false}}}));
}

TEST(WindowStateInTheShell, PageCommandsSaveRestoreAndNameTheFile) {
    TempHome home;
    if (!home.redirectable()) GTEST_SKIP() << "the roaming folder cannot be redirected here";
    const fs::path file = *window_state_file_path("com.kuvbrenta.tavrino");
    std::vector<std::string> answers;
    ShellBuilder builder = make_shell_builder();
    register_extension(builder, window_state_extension());
    // The commands are called inside the setup step because they need a live shell and window.
    // Each outcome, error texts included, goes into `answers`, so one comparison at the end shows
    // which step went wrong.
    set_setup_step(builder, [&](ShellHandle& shell) -> Result<> {
        auto window = create_web_window(
            shell, web_window_spec("principale", *url::parse_address("https://a.example")));
        if (!window) return std::unexpected(window.error());
        auto name = handle_window_state_command(shell, "filename", "", ALL_STATE_FLAGS);
        answers.push_back(name ? name->text.value_or("-") : name.error().text);
        // Asking for the name must not create the file; the save command below does, well before
        // exit.
        answers.push_back(fs::exists(file) ? "file" : "none");
        auto saved = handle_window_state_command(shell, "save_window_state", "", ALL_STATE_FLAGS);
        answers.push_back(saved ? (fs::exists(file) ? "file" : "none") : saved.error().text);
        auto restored =
            handle_window_state_command(shell, "restore_state", "principale", ALL_STATE_FLAGS);
        answers.push_back(restored ? "restored" : restored.error().text);
        auto missing = handle_window_state_command(shell, "restore_state", "x", ALL_STATE_FLAGS);
        answers.push_back(missing ? "restored" : missing.error().text);
        auto unknown = handle_window_state_command(shell, "other", "", ALL_STATE_FLAGS);
        answers.push_back(unknown ? "done" : unknown.error().text);
        // No script closes the window in this test, so the setup step itself asks the desktop to
        // quit.
        shell.desktop().quit();
        return {};
    });
    auto code = run_until_exit(std::move(builder), test_context(), testing::fake_desktop_factory());
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(answers, (std::vector<std::string>{".window-state.json", "none", "file", "restored",
                                                 "no window with label `x`",
                                                 "unknown window-state command `other`"}));
}

}  // namespace
}  // namespace tavrino::shell
