// A small Win32 helper for the integration tests: it looks at the windows of
// another process under test and acts on them, one command per run. Output
// is UTF-8, one "key=value" line per fact.
//
//   win-probe launch OUT EXE [ARG...]     run EXE with stdout/stderr in OUT.stdout
//                                          and OUT.stderr; write its exit code to
//                                          OUT.exit when it ends
//   win-probe find CLASS TITLE TIMEOUT_MS  wait for a top-level window ("-": any)
//   win-probe gone CLASS TITLE TIMEOUT_MS  wait until no such window is left
//   win-probe info CLASS TITLE             title, class, client and outer rectangles
//   win-probe min-track CLASS TITLE        the smallest size the window takes
//   win-probe children CLASS TITLE         class and text of every child window
//   win-probe activate-link CLASS TITLE    activate the first link of its SysLink
//   win-probe press CLASS TITLE ID         the command of button ID (1: OK)
//   win-probe close CLASS TITLE            ask the window to close (WM_CLOSE)
//   win-probe copy-data CLASS TITLE CHILD_CLASS CODE TEXT
//                                          WM_COPYDATA to the child; prints the answer
//   win-probe version FILE                 the file's version resource
//   win-probe icon-group FILE              the file's icon group 32512 and its images
//   win-probe place CLASS TITLE X Y W H    move and size the whole window (SetWindowPos)
//   win-probe show CLASS TITLE SW          ShowWindow with SW (3: maximise)
//   win-probe mutex NAME                   whether a named mutex exists
//   win-probe minimize CLASS TITLE         minimise the window
//   win-probe send-copy-data CLASS TITLE CODE TEXT
//                                          WM_COPYDATA to the window itself, the
//                                          text with a final zero byte; prints
//                                          the answer

#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The first call has no buffer and returns the number of bytes needed; the second fills a string
// of exactly that size. The length is passed explicitly, so no terminator is counted or written.
// Empty text leaves early because WideCharToMultiByte treats a length of 0 as an error.
std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// Line breaks and backslashes escaped, so that every fact stays on one line.
std::string escaped(std::wstring_view text) {
    std::string out;
    // Going byte by byte is enough: in UTF-8 each byte of a multi-byte character is 0x80 or above,
    // so it can't be mistaken for a line break or a backslash. The backslash is doubled so that a
    // typed backslash followed by "n" stays distinct from a real line break.
    for (const char c : utf8(text)) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// The line is built whole and handed over in one WriteFile call. That bypasses the C runtime, so
// "\n" isn't turned into "\r\n" and nothing waits in a buffer. The value is written as it is: text
// that may hold line breaks has to go through escaped() first.
void fact(const std::string& key, const std::string& value) {
    const std::string line = key + "=" + value + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}

// The reported length leaves out the terminator, hence the extra character in the buffer. It may
// also be larger than the real text, so the string is then cut to the count GetWindowTextW copied.
// A window without text gives an empty string.
std::wstring window_text(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The returned count leaves out the terminator. If the call fails the count is 0 and the result is
// an empty string.
std::wstring class_name(HWND window) {
    wchar_t name[256] = {};
    return std::wstring(name, static_cast<std::size_t>(GetClassNameW(window, name, 256)));
}

// Turns the "-" of the command line into the null pointer that FindWindowW takes as "any". The
// pointer belongs to the argument, so that string has to outlive its use.
const wchar_t* or_null(const std::wstring& text) {
    return text == L"-" ? nullptr : text.c_str();
}

// Looks first and checks the clock afterwards, so a timeout of 0 still gives exactly one lookup.
// With 250 ms the lookups come at about 0, 100, 200 and 300 ms: the last one may fall up to one
// sleep after the deadline. FindWindowW compares the whole title, not a part of it.
HWND find_window(const std::wstring& cls, const std::wstring& title, DWORD timeout_ms = 0) {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    for (;;) {
        if (HWND window = FindWindowW(or_null(cls), or_null(title))) return window;
        if (GetTickCount64() >= end) return nullptr;
        Sleep(100);
    }
}

// The four edges as left,top,right,bottom; right and bottom lie just outside the rectangle.
std::string rect_text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Edges 100,50,900,650 give "800x600".
std::string size_text(const RECT& r) {
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// Writes one argument so that the usual Windows splitting rules, those of CommandLineToArgvW, give
// it back unchanged. Backslashes are literal there unless a double quote follows them, so a run is
// counted and written once the next character is known. The quotes are put around every argument,
// which keeps spaces and an empty argument intact.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Before a double quote a run of n backslashes becomes 2n+1: the n real ones doubled, and
        // one more to escape the quote. One backslash and a quote thus become three backslashes
        // and a quote. Before other characters the run stays as it was, so a\b is unchanged.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

// The TRUE in the security attributes lets a child process inherit the handle. Read sharing allows
// a test to look at the output while the program is still writing, and CREATE_ALWAYS empties a
// file left by an earlier run.
HANDLE inheritable_file(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// args[0] is the prefix of the output files, args[1] the program and the rest its arguments; run()
// makes sure the first two are there. The call blocks until the program ends. Its exit code goes
// to the file and the "exit" fact, while the return value tells only whether the program could be
// started.
int launch(const std::vector<std::wstring>& args) {
    const std::wstring& out = args[0];
    std::wstring command_line;
    // Starts at 1 because the program's own path has to be the first item of its command line.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (i > 1) command_line += L' ';
        command_line += quoted(args[i]);
    }
    HANDLE out_file = inheritable_file(out + L".stdout");
    HANDLE err_file = inheritable_file(out + L".stderr");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag Windows ignores the three handles set below, and the output would not
    // reach the files.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out_file;
    startup.hStdError = err_file;
    PROCESS_INFORMATION process{};
    // Handle inheritance has to be TRUE here as well as on the files themselves. The command line
    // is passed as a writable buffer because CreateProcessW may change it in place. On failure no
    // exit file is written.
    if (!CreateProcessW(args[1].c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        fact("error", "CreateProcessW failed: " + std::to_string(GetLastError()));
        return 1;
    }
    // The child has its own copies by now. Closing these leaves the files held open by the child's
    // side alone while the probe waits.
    CloseHandle(out_file);
    CloseHandle(err_file);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    char text[16];
    // Eight hex digits make codes such as 0xC0000005 easy to recognise. The text takes ten
    // characters and a terminator, which fit the buffer.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    // Created after the program has ended, so its appearance marks the end of the run. With no
    // sharing, another process can't open it for reading before the code is written and the handle
    // closed.
    HANDLE exit_file = CreateFileW((out + L".exit").c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(exit_file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    CloseHandle(exit_file);
    fact("exit", text);
    return 0;
}

// The client rectangle starts at 0,0 by definition, so its size says everything. The outer one is
// in screen coordinates and is printed both as a size and as edges. Also used by "place" and
// "show" to report the state they led to.
void info(HWND window) {
    RECT client{};
    RECT outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    fact("title", escaped(window_text(window)));
    fact("class", escaped(class_name(window)));
    fact("client", size_text(client));
    fact("outer", size_text(outer));
    fact("outer_rect", rect_text(outer));
    fact("visible", IsWindowVisible(window) ? "1" : "0");
    fact("minimized", IsIconic(window) ? "1" : "0");
    fact("maximized", IsZoomed(window) ? "1" : "0");
    fact("foreground", GetForegroundWindow() == window ? "1" : "0");
    char style[16];
    // The styles are 32 bits wide but the call returns a pointer-sized signed value. The cast
    // keeps the low 32 bits, so a style with the top bit set still prints as eight digits.
    std::snprintf(style, sizeof style, "0x%08lX",
                  static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE)));
    fact("style", style);
    std::snprintf(style, sizeof style, "0x%08lX",
                  static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    fact("ex_style", style);
}

// The window clamps a request to 1x1 pixels at its minimum track size.
void min_track(HWND window) {
    // Kept so that the last call can give the window its old size back.
    RECT before{};
    GetWindowRect(window, &before);
    // SWP_NOMOVE makes the two zeros count for nothing, so just the size changes. The call isn't
    // asynchronous, so the rectangles read next show the clamped size.
    SetWindowPos(window, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    RECT outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    fact("min_client", size_text(client));
    fact("min_outer", size_text(outer));
    SetWindowPos(window, nullptr, 0, 0, before.right - before.left, before.bottom - before.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Prints "class|text". A bar inside the text isn't escaped, so a reader should split at the first
// one. Returning TRUE keeps the enumeration going.
BOOL CALLBACK print_child(HWND child, LPARAM) {
    fact("child", escaped(class_name(child)) + "|" + escaped(window_text(child)));
    return TRUE;
}

// Finds the first direct child of the class. Deeper descendants are not searched, unlike with
// EnumChildWindows.
HWND child_of_class(HWND parent, const wchar_t* cls) {
    return FindWindowExW(parent, nullptr, cls, nullptr);
}

// The pointers that VerQueryValueW hands out point into the loaded block, so that buffer has to
// live until the last fact is printed. Without a translation table the result is 1, though the
// fixed facts may have been printed by then.
int version(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) {
        fact("error", "no version resource");
        return 1;
    }
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return 1;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The path "\" asks for the fixed, language-independent part of the resource.
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
        char text[128];
        // Each 32-bit field holds two parts of the version: 0x00010002 and 0x00030004 print as
        // 1.2.3.4.
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
                      LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                      LOWORD(fixed->dwFileVersionLS));
        fact("fixed_file_version", text);
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(fixed->dwProductVersionMS),
                      LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                      LOWORD(fixed->dwProductVersionLS));
        fact("fixed_product_version", text);
        std::snprintf(text, sizeof text, "0x%lx",
                      static_cast<unsigned long>(fixed->dwFileFlagsMask));
        fact("fixed_flags_mask", text);
        std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(fixed->dwFileFlags));
        fact("fixed_flags", text);
        std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(fixed->dwFileOS));
        fact("fixed_os", text);
        std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(fixed->dwFileType));
        fact("fixed_type", text);
    }
    // Matches the layout of the table in the resource, two 16-bit values for each entry. The
    // length is in bytes, so 8 bytes mean two translations.
    struct Translation {
        WORD language;
        WORD code_page;
    };
    Translation* translations = nullptr;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        translations == nullptr) {
        return 1;
    }
    for (UINT i = 0; i < length / sizeof(Translation); ++i) {
        // The string tables are named by language and code page as eight hex digits: 0x0409 and
        // 0x04b0 give "040904b0". The zero padding is needed for the name to match.
        wchar_t block[16];
        std::swprintf(block, 16, L"%04x%04x", translations[i].language, translations[i].code_page);
        fact("translation", utf8(block));
        // A name the table doesn't hold prints no line and is not an error.
        for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion",
                                    L"ProductName", L"ProductVersion"}) {
            const std::wstring path = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
            wchar_t* value = nullptr;
            UINT chars = 0;
            if (VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value),
                               &chars) &&
                value) {
                fact(utf8(name), escaped(value));
            }
        }
    }
    return 0;
}

// The icon groups of FILE, the languages of group 32512, its entries
// ("width|height|colours|planes|bits|bytes|id", a side of 0 meaning 256) and
// each entry's icon resource ("id|bytes|language|png" or "...|other").
int icon_group(const std::wstring& file) {
    // Mapped as data, the file runs no code and its imports are not resolved, so its resources can
    // be read without starting anything.
    const HMODULE module = LoadLibraryExW(
        file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        fact("error", "cannot load the file");
        return 1;
    }
    std::vector<std::string> groups;
    // The callbacks have no captures because Windows needs plain function pointers. The vector
    // travels through the LONG_PTR argument instead.
    EnumResourceNamesW(
        module, MAKEINTRESOURCEW(14),
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) -> BOOL {
            // A resource name is either a small integer stored in the pointer itself or a real
            // string. The test has to come first, since an integer can't be read as a string.
            reinterpret_cast<std::vector<std::string>*>(out)->push_back(
                IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                     : utf8(name));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&groups));
    for (const auto& group : groups) fact("group", group);
    // Gives the language identifiers of one resource in decimal, joined by commas, such as
    // "1031,1033". A resource that isn't there gives an empty string.
    const auto languages = [module](const wchar_t* type, const wchar_t* name) {
        std::vector<std::string> found;
        EnumResourceLanguagesW(
            module, type, name,
            [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR out) -> BOOL {
                reinterpret_cast<std::vector<std::string>*>(out)->push_back(
                    std::to_string(language));
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&found));
        std::string text;
        for (const auto& language : found) text += (text.empty() ? "" : ",") + language;
        return text;
    };
    fact("group_language", languages(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(32512)));
    const HRSRC group = FindResourceExW(module, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(32512),
                                        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    // The pointer leads into the mapped module. It needs no release of its own but must not be
    // used after FreeLibrary.
    const auto* data =
        group ? static_cast<const unsigned char*>(LockResource(LoadResource(module, group)))
              : nullptr;
    const DWORD size = group ? SizeofResource(module, group) : 0;
    // The group starts with a header of three 16-bit values, so anything below 6 bytes can't hold
    // the kind and the count read next.
    if (data == nullptr || size < 6) {
        fact("error", "no icon group 32512 in English (United States)");
        FreeLibrary(module);
        return 1;
    }
    // Reads a 16-bit little-endian value at any offset, aligned or not: the bytes 0x20 0x03 give
    // 0x0320, or 800. It checks no bounds; the size test above and the loop condition do that.
    const auto word = [data](std::size_t at) { return data[at] | (data[at + 1] << 8); };
    const unsigned count = static_cast<unsigned>(word(4));
    fact("group_kind", std::to_string(word(2)));
    // Entries are 14 bytes each and follow the header. The second condition stops at the real end
    // of the data whatever the count says: with 34 bytes, entries 0 and 1 fit (20 and 34), and
    // entry 2 would need 48.
    for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= size; ++i) {
        const std::size_t at = 6 + 14 * i;
        // The byte count is 32 bits wide, put together from its low and high halves: 0x5000 and
        // 0x0001 give 0x15000, or 86016.
        const unsigned long bytes = static_cast<unsigned long>(word(at + 8)) |
                                    (static_cast<unsigned long>(word(at + 10)) << 16);
        const int id = word(at + 12);
        fact("entry", std::to_string(data[at]) + "|" + std::to_string(data[at + 1]) + "|" +
                          std::to_string(data[at + 2]) + "|" + std::to_string(word(at + 4)) + "|" +
                          std::to_string(word(at + 6)) + "|" + std::to_string(bytes) + "|" +
                          std::to_string(id));
        // No language is named here, so Windows chooses one if the image has several; the "image"
        // fact lists all of them.
        const HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        const auto* pixels =
            image ? static_cast<const unsigned char*>(LockResource(LoadResource(module, image)))
                  : nullptr;
        // A missing image doesn't end the listing: it is reported with size 0 and as "other".
        const DWORD image_size = image ? SizeofResource(module, image) : 0;
        static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        // The size is tested before the comparison, so a resource shorter than the signature is
        // never read past its end.
        const bool is_png = pixels && image_size >= 8 && std::memcmp(pixels, png, 8) == 0;
        fact("image", std::to_string(id) + "|" + std::to_string(image_size) + "|" +
                          languages(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(id)) + "|" +
                          (is_png ? "png" : "other"));
    }
    FreeLibrary(module);
    return 0;
}

// Returns the exit status of the process: 0 for done, 1 for a failure or a negative wait, 2 for a
// bad command line, which main() reports. The commands that need no window are dealt with first;
// the others share the lookup by class and title.
int run(const std::vector<std::wstring>& args) {
    if (args.empty()) return 2;
    const std::wstring& command = args[0];
    const std::vector<std::wstring> rest(args.begin() + 1, args.end());
    if (command == L"launch" && rest.size() >= 2) return launch(rest);
    if (command == L"version" && rest.size() == 1) return version(rest[0]);
    if (command == L"icon-group" && rest.size() == 1) return icon_group(rest[0]);
    if (command == L"mutex" && rest.size() == 1) {
        // SYNCHRONIZE is enough to open the mutex. It is neither waited for nor owned, so the
        // program under test isn't disturbed.
        HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, rest[0].c_str());
        fact("exists", mutex != nullptr ? "1" : "0");
        if (mutex != nullptr) CloseHandle(mutex);
        return 0;
    }
    if (rest.size() < 2) return 2;
    // The third argument is read as a number once for several commands: a timeout for "find" and
    // "gone", the button ID for "press", the show command for "show". Text that isn't a number
    // gives 0, which does no harm where the value goes unused.
    const DWORD timeout =
        rest.size() > 2 ? static_cast<DWORD>(std::wcstoul(rest[2].c_str(), nullptr, 10)) : 0;
    if (command == L"gone") {
        const ULONGLONG end = GetTickCount64() + timeout;
        // Each lookup here is a single look without waiting; this loop does the waiting.
        while (find_window(rest[0], rest[1])) {
            if (GetTickCount64() >= end) {
                fact("gone", "0");
                return 1;
            }
            Sleep(100);
        }
        fact("gone", "1");
        return 0;
    }
    // "find" alone waits for the window. The other commands look once, so a test should run "find"
    // before them.
    const HWND window = find_window(rest[0], rest[1], command == L"find" ? timeout : 0);
    if (window == nullptr) {
        fact("error", "no such window");
        return 1;
    }
    if (command == L"find") {
        fact("found", "1");
        return 0;
    }
    if (command == L"info")
        info(window);
    else if (command == L"min-track")
        min_track(window);
    else if (command == L"children")
        EnumChildWindows(window, print_child, 0);
    else if (command == L"close")
        PostMessageW(window, WM_CLOSE, 0, 0);
    else if (command == L"minimize")
        ShowWindow(window, SW_MINIMIZE);
    else if (command == L"send-copy-data" && rest.size() == 4) {
        // The added zero byte is part of the counted size: "hi" is sent as 3 bytes, while
        // "copy-data" sends 2.
        const std::string text = utf8(rest[3]) + '\0';
        COPYDATASTRUCT data{};
        data.dwData = std::wcstoul(rest[2].c_str(), nullptr, 10);
        data.cbData = static_cast<DWORD>(text.size());
        data.lpData = const_cast<char*>(text.data());
        // WM_COPYDATA has to be sent, not posted: the system copies the data to the other process
        // for the duration of the call, and the text must stay alive until the answer is back.
        const LRESULT answer =
            SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        fact("answer", std::to_string(answer));
    } else if (command == L"press" && rest.size() == 3) {
        const int id = static_cast<int>(timeout);
        // Posted, so a command that opens a modal dialog doesn't hold up the probe. The low word
        // carries the ID, the high word the click notification.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    } else if (command == L"activate-link") {
        // A SysLink that has the focus has its first link selected; Enter
        // then activates it, as a click would.
        HWND link = nullptr;
        // Goes through descendants at every depth and stops at the first match by returning FALSE.
        // The class is compared without regard to case, as Windows does.
        EnumChildWindows(
            window,
            [](HWND child, LPARAM out) -> BOOL {
                if (_wcsicmp(class_name(child).c_str(), L"SysLink") == 0) {
                    *reinterpret_cast<HWND*>(out) = child;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&link));
        if (link == nullptr) {
            fact("error", "no SysLink");
            return 1;
        }
        // Both messages are sent and not posted, so the focus is handled before the key, and
        // "activated" is printed after the control has dealt with both.
        SendMessageW(link, WM_SETFOCUS, 0, 0);
        SendMessageW(link, WM_KEYDOWN, VK_RETURN, 0);
        fact("activated", "1");
    } else if (command == L"copy-data" && rest.size() == 5) {
        HWND target = child_of_class(window, rest[2].c_str());
        if (target == nullptr) {
            fact("error", "no such child");
            return 1;
        }
        const std::string text = utf8(rest[4]);
        COPYDATASTRUCT data{};
        data.dwData = std::wcstoul(rest[3].c_str(), nullptr, 10);
        data.cbData = static_cast<DWORD>(text.size());
        data.lpData = const_cast<char*>(text.data());
        const LRESULT answer =
            SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        fact("answer", std::to_string(answer));
        // Read after the answer, so it shows what the message did to the child's text.
        fact("text", escaped(window_text(target)));
    } else if (command == L"place" && rest.size() == 6) {
        // Signed, because a window on a monitor left of or above the primary one has negative
        // coordinates. Items 0 and 1 are class and title, so the numbers start at 2.
        const auto number = [&](std::size_t i) {
            return static_cast<int>(std::wcstol(rest[i].c_str(), nullptr, 10));
        };
        if (!SetWindowPos(window, nullptr, number(2), number(3), number(4), number(5),
                          SWP_NOZORDER | SWP_NOACTIVATE)) {
            fact("error", "SetWindowPos failed: " + std::to_string(GetLastError()));
            return 1;
        }
        // The window may adjust the requested size, so the facts show what it really took.
        info(window);
    } else if (command == L"show" && rest.size() == 3) {
        // The return value tells whether the window was visible before, not whether the call
        // worked, so the facts from info() stand in for it.
        ShowWindow(window, static_cast<int>(timeout));
        info(window);
    } else {
        // Reached by unknown commands and by known ones with the wrong number of arguments.
        return 2;
    }
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    // The wide command line is split here because the narrow arguments of main() could lose
    // characters outside the current code page.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args;
    // Item 0 is the probe itself. The strings are copied, so the array can be freed before run().
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    const int status = run(args);
    if (status == 2) fact("error", "bad command line");
    return status;
}
