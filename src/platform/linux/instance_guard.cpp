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

#include <algorithm>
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
// The largest message a launch sends and the owner reads (docs/decisions.md).
constexpr std::uint32_t MAX_MESSAGE_SIZE = 1u << 20;
// A peer that has not delivered its whole frame by then is dropped.
constexpr guint PEER_TIMEOUT_MILLISECONDS = 5000;
// Peers read at the same time; later ones wait in the backlog.
constexpr std::size_t MAX_PEERS = 32;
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

// The sender's wait for its answer.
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

// One peer's connection while its frame arrives: read as its bytes come, on
// the loop, never waiting for them.
struct PeerConnection {
    UniqueFd fd;
    guint reader = 0;    // the fd's source
    guint deadline = 0;  // the whole frame's time limit
    std::array<std::byte, HEADER_SIZE> header{};
    std::size_t header_got = 0;
    std::vector<std::byte> data;  // grows as the bytes arrive, up to the count
    std::size_t data_got = 0;
    std::size_t count = 0;
    class SocketMessageWindow* owner = nullptr;

    PeerConnection() = default;
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;
    ~PeerConnection() {
        if (reader != 0) g_source_remove(reader);
        if (deadline != 0) g_source_remove(deadline);
    }
};

enum class ReadState { waiting, complete, dropped };

// Reads what the peer has sent so far.
ReadState read_available(PeerConnection& peer) {
    // A peer that announces much and sends little holds only what it sent.
    constexpr std::size_t STEP = 64u << 10;
    for (;;) {
        std::span<std::byte> room;
        const bool in_header = peer.header_got < HEADER_SIZE;
        if (in_header) {
            room = std::span(peer.header).subspan(peer.header_got);
        } else {
            if (peer.data_got == peer.count) return ReadState::complete;
            if (peer.data.size() == peer.data_got)
                peer.data.resize(peer.data_got + std::min(STEP, peer.count - peer.data_got));
            room = std::span(peer.data).subspan(peer.data_got);
        }
        const ssize_t got = ::recv(peer.fd.get(), room.data(), room.size(), MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? ReadState::waiting
                                                           : ReadState::dropped;
        }
        if (got == 0) return ReadState::dropped;  // ended before its frame did
        if (!in_header) {
            peer.data_got += static_cast<std::size_t>(got);
            continue;
        }
        peer.header_got += static_cast<std::size_t>(got);
        if (peer.header_got == HEADER_SIZE) {
            const std::uint64_t count = get_little_endian(peer.header.data() + 8, 4);
            if (count > MAX_MESSAGE_SIZE) return ReadState::dropped;
            peer.count = static_cast<std::size_t>(count);
        }
    }
}

class SocketMessageWindow final : public InstanceMessageWindow {
public:
    SocketMessageWindow(UniqueFd fd, std::string path, dev_t device, ino_t inode,
                        InstanceMessageHandler handler)
        : fd_(std::move(fd)),
          path_(std::move(path)),
          device_(device),
          inode_(inode),
          handler_(std::move(handler)) {
        listen_for_peers();
    }

    ~SocketMessageWindow() override {
        if (source_ != 0) g_source_remove(source_);
        peers_.clear();
        // Another instance may already have put its own socket there.
        struct stat info {};
        if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
            ::unlink(path_.c_str());
    }

    SocketMessageWindow(const SocketMessageWindow&) = delete;
    SocketMessageWindow& operator=(const SocketMessageWindow&) = delete;

private:
    void listen_for_peers() {
        source_ = g_unix_fd_add(fd_.get(), G_IO_IN, &SocketMessageWindow::on_listener, this);
    }

    static gboolean on_listener(gint, GIOCondition, gpointer self) {
        auto* window = static_cast<SocketMessageWindow*>(self);
        window->accept_waiting_peers();
        if (window->peers_.size() < MAX_PEERS) return G_SOURCE_CONTINUE;
        // Full: the next peers wait in the socket's backlog until one ends.
        window->source_ = 0;
        return G_SOURCE_REMOVE;
    }

    void accept_waiting_peers() {
        while (peers_.size() < MAX_PEERS) {
            UniqueFd peer(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!peer) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // EAGAIN: nobody else waiting
            }
            if (!same_user(peer.get())) continue;  // closed unheard
            auto connection = std::make_unique<PeerConnection>();
            connection->fd = std::move(peer);
            connection->owner = this;
            connection->reader = g_unix_fd_add(connection->fd.get(), G_IO_IN,
                                               &SocketMessageWindow::on_peer, connection.get());
            connection->deadline = g_timeout_add(
                PEER_TIMEOUT_MILLISECONDS, &SocketMessageWindow::on_deadline, connection.get());
            peers_.push_back(std::move(connection));
        }
    }

    static gboolean on_peer(gint, GIOCondition, gpointer data) {
        auto* peer = static_cast<PeerConnection*>(data);
        const ReadState state = read_available(*peer);
        if (state == ReadState::waiting) return G_SOURCE_CONTINUE;
        peer->reader = 0;  // ends with this call
        SocketMessageWindow* window = peer->owner;
        if (state == ReadState::complete) window->answer(*peer);
        window->forget(peer);
        return G_SOURCE_REMOVE;
    }

    static gboolean on_deadline(gpointer data) {
        auto* peer = static_cast<PeerConnection*>(data);
        peer->deadline = 0;  // ends with this call
        peer->owner->forget(peer);
        return G_SOURCE_REMOVE;
    }

    void answer(PeerConnection& peer) {
        if (peer.deadline != 0) {
            g_source_remove(peer.deadline);
            peer.deadline = 0;
        }
        const std::uint64_t code = get_little_endian(peer.header.data(), 8);
        if (handler_) handler_(code, peer.data);
        // Eight bytes always fit in a new connection's buffer.
        std::array<std::byte, ANSWER_SIZE> reply{};
        put_little_endian(reply.data(), 1, ANSWER_SIZE);
        (void)::send(peer.fd.get(), reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    void forget(PeerConnection* peer) {
        std::erase_if(peers_, [peer](const auto& held) { return held.get() == peer; });
        if (source_ == 0 && peers_.size() < MAX_PEERS) listen_for_peers();
    }

    UniqueFd fd_;
    std::string path_;
    dev_t device_;
    ino_t inode_;
    InstanceMessageHandler handler_;
    guint source_ = 0;
    std::vector<std::unique_ptr<PeerConnection>> peers_;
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
        UniqueFd gate(
            ::open((path + ".gate").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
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
