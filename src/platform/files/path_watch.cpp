#include "platform/files/path_watch.hpp"

#include <linux/magic.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace wcv::platform::files {

class PathWatch {
public:
    std::atomic<std::uint64_t> changes{1};
    std::atomic<bool> whole{true};
    std::uint64_t forkAt = 0;
    int fd = -1;
    bool content = false;
    bool complete = false;            // every folder of the path exists and is watched
    std::vector<std::string> names;   // per watched folder, from "/" down: the entry of the path in it
};

namespace {

// Folder entries made, removed or renamed, the folder itself removed,
// renamed or unmounted, and changed attributes (permissions) of an entry.
constexpr std::uint32_t kStructure = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ATTRIB;
constexpr std::uint32_t kContent = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
constexpr std::size_t kMaxWatches = 64;

// Where the watch of a kernel watch descriptor stands: the index of its
// folder among the path's folders, or -1 for the file itself.
struct Place {
    std::shared_ptr<PathWatch> watch;
    int level;
};

struct Watcher {
    std::mutex m;
    int fd = -1;
    std::map<int, std::vector<Place>> byDescriptor;
    std::map<std::string, std::shared_ptr<PathWatch>> watches; // by kind and path
    std::map<std::string, timespec> refused;                   // paths not watchable, until the time given
};

Watcher& watcher() {
    static Watcher* w = new Watcher; // lives past every static destructor (calls may run then)
    return *w;
}

std::atomic<std::uint64_t> forks{0};
std::atomic<int> draining{0};

// The thread's look scope: none, begun, or looked (the look answers for
// the scope).
enum class Scope { None, Begun, Empty };
thread_local Scope scope = Scope::None;

// A forked child shares the parent's queue of events: it must neither read
// it (it would take the parent's events) nor trust its watches.
void lockBeforeFork() { watcher().m.lock(); }
void unlockInParent() { watcher().m.unlock(); }
void resetInChild() {
    Watcher& w = watcher();
    if (w.fd >= 0) ::close(w.fd);
    w.fd = -1;
    w.byDescriptor.clear();
    w.watches.clear();
    w.refused.clear();
    forks.fetch_add(1);
    draining.store(0);
    w.m.unlock();
}

// File systems whose every change passes through this kernel (a network
// file system changed from another machine tells it nothing).
bool localFileSystem(const std::string& folder) {
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC: return true;
    default: return false;
    }
}

timespec coarseNow() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return t;
}

// The path's entries below "/", or none when it is not absolute and plain.
std::vector<std::string> entriesOf(const std::string& path) {
    std::vector<std::string> out;
    if (path.size() < 2 || path[0] != '/') return {};
    std::size_t at = 1;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string e = path.substr(at, end - at);
        if (e.empty() || e == "." || e == "..") return {};
        out.push_back(std::move(e));
        at = end + 1;
    }
    return out;
}

// The watch of `path` added to the kernel's, or null.
std::shared_ptr<PathWatch> build(Watcher& w, const std::string& path, bool content) {
    const std::vector<std::string> entries = entriesOf(path);
    if (entries.empty()) return nullptr;
    auto made = std::make_shared<PathWatch>();
    made->content = content;
    made->forkAt = forks.load();
    made->fd = w.fd;
    std::vector<std::pair<int, int>> added; // descriptor, level
    std::string folder = "/";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!localFileSystem(folder)) return nullptr;
        const bool last = i + 1 == entries.size();
        const int wd = ::inotify_add_watch(w.fd, folder.c_str(),
                                           IN_MASK_ADD | IN_ONLYDIR | IN_DONT_FOLLOW | kStructure |
                                               (last && content ? kContent : 0));
        if (wd < 0) return nullptr;
        added.emplace_back(wd, static_cast<int>(i));
        made->names.push_back(entries[i]);
        const std::string next = folder + (folder.size() > 1 ? "/" : "") + entries[i];
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT) return nullptr;
            break; // not there (yet): its making is watched
        }
        if (S_ISLNK(st.st_mode)) return nullptr; // the link's target is not watched
        if (last) {
            made->complete = true;
            // The file itself, when its content counts: written through
            // another name (a hard link) it tells its own watch only.
            if (content && S_ISREG(st.st_mode)) {
                const int fw = ::inotify_add_watch(w.fd, next.c_str(),
                                                   IN_MASK_ADD | IN_DONT_FOLLOW | kContent | IN_DELETE_SELF |
                                                       IN_MOVE_SELF);
                if (fw < 0) return nullptr;
                added.emplace_back(fw, -1);
            }
            break;
        }
        if (!S_ISDIR(st.st_mode)) break; // no folder there: its replacement by one is watched
        folder = next;
    }
    for (const auto& [wd, level] : added) w.byDescriptor[wd].push_back({made, level});
    return made;
}

// Reads every queued event; a watch that may no longer tell every change is
// marked so and let go. Called with the watcher's lock held.
void drain(Watcher& w) {
    alignas(inotify_event) char buffer[16384];
    std::vector<std::shared_ptr<PathWatch>> broken;
    for (;;) {
        const ssize_t n = ::read(w.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (char* p = buffer; p < buffer + n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + ev->len;
            if (ev->mask & IN_Q_OVERFLOW) {
                // Events were lost, and with them perhaps the news that a
                // folder of some path was removed or replaced, leaving its
                // watch on a folder the path no longer names. No watch can
                // vouch for itself any more: every one is let go (its stamp
                // reads 0, so its asker looks at the path) and made again at
                // the next ask.
                for (auto& [key, watch] : w.watches) {
                    watch->changes.fetch_add(1);
                    broken.push_back(watch);
                }
                for (auto& [wd, places] : w.byDescriptor)
                    for (const Place& at : places) broken.push_back(at.watch);
                continue;
            }
            auto it = w.byDescriptor.find(ev->wd);
            if (it == w.byDescriptor.end()) continue;
            const std::string_view name = ev->len ? std::string_view(ev->name, std::strlen(ev->name)) : std::string_view();
            const bool gone = ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT);
            const bool contentOnly = (ev->mask & (kStructure & ~IN_ATTRIB)) == 0 && !gone;
            for (const Place& at : it->second) {
                PathWatch& pw = *at.watch;
                if (at.level < 0) {
                    // The file itself: its content, or the file let go.
                    pw.changes.fetch_add(1);
                    if (gone) broken.push_back(at.watch);
                    continue;
                }
                if (!gone && name != pw.names[static_cast<std::size_t>(at.level)]) continue;
                const bool fileLevel = pw.complete && static_cast<std::size_t>(at.level) + 1 == pw.names.size();
                if (fileLevel && contentOnly) {
                    if (pw.content) pw.changes.fetch_add(1);
                    continue;
                }
                // A folder of the path, or which file the path names, changed:
                // the watch is made again at the next ask.
                pw.changes.fetch_add(1);
                broken.push_back(at.watch);
            }
            if (ev->mask & IN_IGNORED) w.byDescriptor.erase(ev->wd);
        }
    }
    if (broken.empty()) return;
    for (const auto& b : broken) b->whole.store(false);
    for (auto d = w.byDescriptor.begin(); d != w.byDescriptor.end();) {
        auto& places = d->second;
        places.erase(std::remove_if(places.begin(), places.end(), [](const Place& p) { return !p.watch->whole.load(); }),
                     places.end());
        // The kernel's watch stays (it may serve another path, and a watch
        // is only a filter): events nobody asks for are read and dropped.
        d = places.empty() ? w.byDescriptor.erase(d) : std::next(d);
    }
    for (auto k = w.watches.begin(); k != w.watches.end();) k = k->second->whole.load() ? std::next(k) : w.watches.erase(k);
}

} // namespace

std::shared_ptr<PathWatch> watchOf(const std::string& path, bool content) {
    static std::once_flag handlers;
    std::call_once(handlers, [] { ::pthread_atfork(lockBeforeFork, unlockInParent, resetInChild); });
    Watcher& w = watcher();
    std::lock_guard lock(w.m);
    const std::string key = (content ? "c:" : "n:") + path;
    if (auto it = w.watches.find(key); it != w.watches.end()) {
        if (it->second->whole.load()) return it->second;
        w.watches.erase(it);
    }
    const timespec now = coarseNow();
    if (auto r = w.refused.find(path); r != w.refused.end()) {
        if (now.tv_sec < r->second.tv_sec) return nullptr;
        w.refused.erase(r);
    }
    auto refuse = [&]() -> std::shared_ptr<PathWatch> {
        // Asked again a second later (a folder may have become a link, the
        // kernel's limit of watches may have room again).
        if (w.refused.size() > 4 * kMaxWatches) w.refused.clear();
        w.refused[path] = {now.tv_sec + 1, 0};
        return nullptr;
    };
    if (w.watches.size() >= kMaxWatches) return refuse();
    if (w.fd < 0) {
        w.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (w.fd < 0) return refuse();
    }
    // Events already queued belong to the watches made before.
    draining.fetch_add(1);
    drain(w);
    draining.fetch_sub(1);
    auto made = build(w, path, content);
    if (!made) return refuse();
    w.watches[key] = made;
    return made;
}

LookScope::LookScope() {
    if (scope != Scope::None) return;
    scope = Scope::Begun;
    owner_ = true;
}

LookScope::~LookScope() {
    if (owner_) scope = Scope::None;
}

std::uint64_t stampOf(PathWatch& watch) {
    if (watch.forkAt != forks.load() || !watch.whole.load()) return 0;
    if (scope == Scope::Empty) return watch.changes.load();
    int pending = 0;
    if (::ioctl(watch.fd, FIONREAD, &pending) != 0) return 0;
    // Nothing queued, and no other thread holding events it read and has
    // not yet told (it marks that before it reads).
    const bool empty = pending == 0 && draining.load() == 0;
    // Every event queued until now is told once this look is over (read
    // here, if any): the scope's later looks may rest on it.
    if (scope == Scope::Begun) scope = Scope::Empty;
    if (!empty) {
        Watcher& w = watcher();
        std::lock_guard lock(w.m);
        if (watch.forkAt != forks.load()) return 0;
        draining.fetch_add(1);
        drain(w);
        draining.fetch_sub(1);
    }
    return watch.whole.load() ? watch.changes.load() : 0;
}

} // namespace wcv::platform::files
