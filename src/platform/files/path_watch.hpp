// Tells whether what a path names may have changed, at the cost of one look
// at the kernel's queue of file events (inotify) instead of a look-up of the
// path itself (stat), which walks every folder of the path.
//
// A watch covers the path's folder and every folder above it: an entry of
// the path that is made, removed or renamed (the file, its folder, any
// folder above) moves the watch's stamp; so does, when asked for, a change of
// the file's content or attributes. The kernel queues each event before the
// system call that caused it returns, so a change made before a call begins
// is seen by that call. Where the kernel cannot tell every change (a path
// through a symbolic link, a file system that is not a local disk or memory,
// a watch the kernel dropped or whose queue overflowed, a process forked
// since) there is no watch, or the stamp is 0, and the caller looks at the
// path as before. A file system mounted over a folder of the path moves no
// stamp; neither does a change of the file's content in place (the same
// file) unless `content` was asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace wcv::platform::files {

class PathWatch;

// The watch of `path` (absolute; its content and attributes counted too when
// `content`), shared by every asker; null when the path cannot be watched
// now (the caller then looks at the path itself).
std::shared_ptr<PathWatch> watchOf(const std::string& path, bool content);

// A number that stays the same while nothing the watch covers changed; 0
// when the watch cannot tell (no longer whole): the caller then looks at the
// path and asks watchOf() for a new watch. Taken before the caller looks at
// the path, a stamp that later differs means the path may have changed since
// that look.
std::uint64_t stampOf(PathWatch& watch);

// While one lives on a thread, the thread's first look at the queue of file
// events answers for its later ones when it found the queue empty: a call
// looks once, for every path it uses (a change made before the call began is
// queued before that look; one made after it is seen by the next call). The
// C entry opens one per call, with the call's settings. Scopes nest: the
// outermost one holds.
class LookScope {
public:
    LookScope();
    ~LookScope();
    LookScope(const LookScope&) = delete;
    LookScope& operator=(const LookScope&) = delete;

private:
    bool owner_ = false;
};

} // namespace wcv::platform::files
