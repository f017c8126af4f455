// The single-instance guard on Linux. The named mutex is a lock file in a
// folder only this user can reach ($XDG_RUNTIME_DIR, or a folder of our own
// when that is unset or not private): every holder keeps a shared lock on it,
// and a process learns that the name is new when it can take the exclusive
// lock, which it then turns into a shared one; claims are decided one at a
// time, under a second lock file. The message window is a
// Unix-domain socket in the same folder, served on the GLib main loop; only
// processes of the same user are heard. One message is one frame: the code
// (8 bytes), the byte count (4 bytes), both little-endian, then the bytes;
// the receiver answers with 8 bytes once the message is handled.

#include "platform/instance_guard.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/unique_resource.hpp"

namespace tavrino::platform {
namespace {

void close_fd(int fd) {
    ::close(fd);
}
using UniqueFd = UniqueResource<int, &close_fd, -1>;

constexpr std::size_t HEADER_SIZE = 12;
constexpr std::size_t ANSWER_SIZE = 8;
// No command line comes near this; a larger count is not read.
constexpr std::uint32_t MAX_MESSAGE_SIZE = 16u << 20;
// A peer that stops half-way through its frame is dropped after this.
constexpr int PEER_TIMEOUT_SECONDS = 5;
constexpr int LISTEN_BACKLOG = 16;

bool is_private_folder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The folder of the lock and the socket; nothing when none is private.
std::optional<std::string> instance_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && is_private_folder(runtime)) return runtime;
    const char* temporary = std::getenv("TMPDIR");
    std::string base = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
    std::string folder = base + "/tavrino-instance-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!is_private_folder(folder)) return std::nullopt;
    return folder;
}

bool lock_whole_file(int fd, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however long
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
        if (errno != EINTR) return false;
    }
}

class LockFileMutex final : public InstanceMutex {
public:
    explicit LockFileMutex(UniqueFd fd) : fd_(std::move(fd)) {}
    void release() override { fd_.reset(); }

private:
    UniqueFd fd_;
};

std::optional<sockaddr_un> socket_address(const std::string& folder, const std::string& class_name,
                                          const std::string& title) {
    const std::string path = folder + "/" + class_name + "." + title;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

std::optional<uid_t> peer_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
}

bool same_user(int fd) {
    const auto user = peer_user(fd);
    return user && *user == ::geteuid();
}

bool write_all(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
}

bool read_all(int fd, std::span<std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t got = ::recv(fd, bytes.data(), bytes.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
    return true;
}

void put_little_endian(std::byte* out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::byte>(value >> (8 * i));
}

std::uint64_t get_little_endian(const std::byte* in, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint64_t>(std::to_integer<unsigned>(in[i])) << (8 * i);
    return value;
}

class SocketPeer final : public InstanceWindowPeer {
public:
    explicit SocketPeer(UniqueFd fd) : fd_(std::move(fd)) {}

    void send(std::uint64_t code, std::span<const std::byte> data) override {
        if (data.size() > MAX_MESSAGE_SIZE) return;
        std::array<std::byte, HEADER_SIZE> header{};
        put_little_endian(header.data(), code, 8);
        put_little_endian(header.data() + 8, data.size(), 4);
        if (!write_all(fd_.get(), header) || !write_all(fd_.get(), data)) return;
        // Waits for the answer, as for a sent window message.
        std::array<std::byte, ANSWER_SIZE> answer{};
        (void)read_all(fd_.get(), answer);
    }

private:
    UniqueFd fd_;
};

class SocketMessageWindow final : public InstanceMessageWindow {
public:
    SocketMessageWindow(UniqueFd fd, std::string path, dev_t device, ino_t inode,
                        InstanceMessageHandler handler)
        : fd_(std::move(fd)),
          path_(std::move(path)),
          device_(device),
          inode_(inode),
          handler_(std::move(handler)) {
        source_ = g_unix_fd_add(fd_.get(), G_IO_IN, &SocketMessageWindow::on_readable, this);
    }

    ~SocketMessageWindow() override {
        g_source_remove(source_);
        // Another instance may already have put its own socket there.
        struct stat info {};
        if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
            ::unlink(path_.c_str());
    }

    SocketMessageWindow(const SocketMessageWindow&) = delete;
    SocketMessageWindow& operator=(const SocketMessageWindow&) = delete;

private:
    static gboolean on_readable(gint, GIOCondition, gpointer self) {
        static_cast<SocketMessageWindow*>(self)->serve_waiting_peers();
        return G_SOURCE_CONTINUE;
    }

    void serve_waiting_peers() {
        for (;;) {
            UniqueFd peer(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!peer) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // EAGAIN: nobody else waiting
            }
            serve(peer.get());
        }
    }

    void serve(int peer) {
        if (!same_user(peer)) return;  // not heard
        const timeval timeout{PEER_TIMEOUT_SECONDS, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        std::array<std::byte, HEADER_SIZE> header{};
        if (!read_all(peer, header)) return;
        const std::uint64_t code = get_little_endian(header.data(), 8);
        const auto count = static_cast<std::uint32_t>(get_little_endian(header.data() + 8, 4));
        if (count > MAX_MESSAGE_SIZE) return;
        std::vector<std::byte> data(count);
        if (!read_all(peer, data)) return;
        if (handler_) handler_(code, data);
        std::array<std::byte, ANSWER_SIZE> answer{};
        put_little_endian(answer.data(), 1, ANSWER_SIZE);
        (void)write_all(peer, answer);
    }

    UniqueFd fd_;
    std::string path_;
    dev_t device_;
    ino_t inode_;
    InstanceMessageHandler handler_;
    guint source_ = 0;
};

class LinuxInstanceSystem final : public InstanceSystem {
public:
    InstanceMutexClaim create_mutex(const std::string& name) override {
        const auto folder = instance_folder();
        if (!folder) return {};
        const std::string path = *folder + "/" + name;
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) return {};
        // Claims are made one at a time, under an exclusive lock of a second
        // file held only while a claim is decided: a launch then finds the
        // name new exactly when no holder's shared lock is on it, however many
        // launches start together.
        UniqueFd gate(::open((path + ".gate").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                             0600));
        if (!gate || !lock_whole_file(gate.get(), F_WRLCK, true)) return {};
        if (lock_whole_file(fd.get(), F_WRLCK, false)) {
            // New: from here on held like every later holder holds it.
            if (!lock_whole_file(fd.get(), F_RDLCK, false)) return {};
            return InstanceMutexClaim{std::make_unique<LockFileMutex>(std::move(fd)), false};
        }
        if (errno != EAGAIN && errno != EACCES) return {};
        // Held elsewhere, and only ever shared outside a claim.
        if (!lock_whole_file(fd.get(), F_RDLCK, true)) return InstanceMutexClaim{nullptr, true};
        return InstanceMutexClaim{std::make_unique<LockFileMutex>(std::move(fd)), true};
    }

    std::unique_ptr<InstanceWindowPeer> find_message_window(const std::string& class_name,
                                                            const std::string& title) override {
        const auto folder = instance_folder();
        if (!folder) return nullptr;
        const auto address = socket_address(*folder, class_name, title);
        if (!address) return nullptr;
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) return nullptr;
        int connected = 0;
        do {
            connected =
                ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
        } while (connected != 0 && errno == EINTR);
        if (connected != 0 || !same_user(fd.get())) return nullptr;
        return std::make_unique<SocketPeer>(std::move(fd));
    }

    std::unique_ptr<InstanceMessageWindow> create_message_window(
        const std::string& class_name, const std::string& title,
        InstanceMessageHandler handler) override {
        const auto folder = instance_folder();
        if (!folder) return nullptr;
        const auto address = socket_address(*folder, class_name, title);
        if (!address) return nullptr;
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) return nullptr;
        // The owner's: a socket left there by an instance that ended abruptly.
        struct stat info {};
        if (::lstat(address->sun_path, &info) == 0 && S_ISSOCK(info.st_mode))
            ::unlink(address->sun_path);
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
            return nullptr;
        if (::lstat(address->sun_path, &info) != 0 || ::listen(fd.get(), LISTEN_BACKLOG) != 0) {
            ::unlink(address->sun_path);
            return nullptr;
        }
        return std::make_unique<SocketMessageWindow>(std::move(fd), address->sun_path, info.st_dev,
                                                     info.st_ino, std::move(handler));
    }

    std::optional<std::string> current_directory() override {
        std::string buffer(256, '\0');
        for (;;) {
            if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
                buffer.resize(std::strlen(buffer.c_str()));
                return buffer;
            }
            if (errno != ERANGE) return std::nullopt;
            buffer.resize(buffer.size() * 2);
        }
    }

    std::vector<std::string> command_line_arguments() override {
        std::ifstream file("/proc/self/cmdline", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
        std::vector<std::string> arguments;
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\0', start);
            if (end == std::string::npos) end = all.size();
            arguments.emplace_back(all, start, end - start);
            start = end + 1;
        }
        return arguments;
    }
};

}  // namespace

InstanceSystem& instance_system() {
    static LinuxInstanceSystem system;
    return system;
}

}  // namespace tavrino::platform
