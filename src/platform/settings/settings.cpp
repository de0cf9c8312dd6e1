#include "platform/settings/settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/files/path_watch.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::settings {
namespace {

std::string trim(std::string_view s) {
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

// Built-in values used when no file sets them: the regional settings of a
// Portuguese account.
const char* kDefaults = R"(
[regional]
sDecimal=,
sThousand=.
sShortDate=dd-MM-yyyy
sGrouping=3;0
sNegativeSign=-
sDate=-
sTime=:
sTimeFormat=HH:mm:ss
s1159=
s2359=
)";

struct Cache {
    std::mutex mu;
    std::shared_ptr<const Settings> value;
    std::string path;
    // What identifies the file's state: a changed content, a replaced file or
    // changed permissions (ctime moves with chmod) all make it read again.
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
    off_t size = -1;
    struct timespec mtime {};
    struct timespec ctime {};
    bool exists = false;
    // The watch of the path looked at, and its stamp taken before that look:
    // while the stamp stays, the file is as it was then, and no look is
    // needed (see platform/files/path_watch.hpp).
    std::string watched;
    std::shared_ptr<platform::files::PathWatch> watch;
    std::uint64_t stamp = 0;

    bool matches(const std::string& p, bool ex, const struct stat& st) const {
        if (!value || path != p || exists != ex) return false;
        if (!ex) return true;
        return dev == st.st_dev && ino == st.st_ino && mode == st.st_mode && size == st.st_size &&
               mtime.tv_sec == st.st_mtim.tv_sec && mtime.tv_nsec == st.st_mtim.tv_nsec &&
               ctime.tv_sec == st.st_ctim.tv_sec && ctime.tv_nsec == st.st_ctim.tv_nsec;
    }
    void remember(const std::string& p, bool ex, const struct stat& st, std::shared_ptr<const Settings> v) {
        value = std::move(v);
        path = p;
        exists = ex;
        if (ex) {
            dev = st.st_dev;
            ino = st.st_ino;
            mode = st.st_mode;
            size = st.st_size;
            mtime = st.st_mtim;
            ctime = st.st_ctim;
        }
    }
};

} // namespace

namespace {

constexpr const char* kSystemPath = "/etc/wcorvelin/wcorvelin.conf";

// The path current() looks at: the one the environment names, else the
// system's (existing or not).
const char* watchedPath() {
    if (const char* p = std::getenv("WCORVELIN_CONFIG"); p && *p) return p;
    return kSystemPath;
}

// The settings file's path (as settingsPath() gives it) and its state, with
// one look at the file: `exists` false leaves `st` unset.
std::string locate(struct stat& st, bool& exists) {
    if (const char* p = std::getenv("WCORVELIN_CONFIG"); p && *p) {
        exists = ::stat(p, &st) == 0;
        return p;
    }
    exists = ::stat(kSystemPath, &st) == 0;
    return exists ? kSystemPath : std::string();
}

// `bytes` 0 when the file grew past the cap while it was read.
std::string tooLarge(const std::string& path, std::uint64_t bytes) {
    return "settings file is too large: " + path + " holds " +
           (bytes > 0 ? std::to_string(bytes) + " bytes, more than" : std::string("more than")) + " the " +
           std::to_string(kMaxSettingsBytes) + " bytes (1 MiB) a settings file may hold; it is not read";
}

} // namespace

std::string settingsPath() {
    struct stat st {};
    bool exists = false;
    return locate(st, exists);
}

std::shared_ptr<const Settings> Settings::fromText(std::string_view text, std::string path, bool privateFile) {
    auto s = std::make_shared<Settings>();
    s->path_ = std::move(path);
    s->private_ = privateFile;
    // Defaults first, then the file's values over them.
    for (std::string_view src : {std::string_view(kDefaults), text}) {
        const bool own = src.data() == text.data();
        std::string section;
        std::istringstream in{std::string(src)};
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::string t = trim(line);
            if (t.empty() || t[0] == ';' || t[0] == '#') continue;
            if (t.front() == '[') {
                // "[name]", optionally followed by a comment.
                auto close = t.find(']');
                if (close != std::string::npos) {
                    std::string rest = trim(std::string_view(t).substr(close + 1));
                    if (rest.empty() || rest[0] == ';' || rest[0] == '#') {
                        section = foldCase(trim(std::string_view(t).substr(1, close - 1)));
                        continue;
                    }
                }
            }
            auto eq = line.find('=');
            if (t.front() == '[' || eq == std::string::npos || trim(std::string_view(line).substr(0, eq)).empty()) {
                if (own)
                    s->malformed_.push_back(
                        "line " + std::to_string(number) +
                        (t.front() == '['
                             ? std::string(" is not a [section] heading (a name in brackets, alone on its line)")
                             : eq == std::string::npos
                                   ? std::string(" is neither a [section] heading nor a key=value setting")
                                   : std::string(" has no key before its '='")) +
                        "; it is ignored");
                continue;
            }
            std::string key = foldCase(trim(std::string_view(line).substr(0, eq)));
            // Values keep inner and trailing blanks (a separator may be a blank);
            // only the line end is removed.
            std::string value = line.substr(eq + 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
            if (!value.empty() && value.front() == ' ' && value.size() > 1) value.erase(0, value.find_first_not_of(' '));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            s->values_[section][key] = value;
            if (own) s->lines_[section][key] = number;
        }
    }
    s->invalid_ = s->judgeValues();
    // Asked at every call through the C entry: read once.
    s->maxRequestBytes_ = s->readMaxRequestBytes();
    return s;
}

namespace {
thread_local const std::shared_ptr<const Settings>* pinned = nullptr;
}

Settings::CallScope::CallScope() {
    if (pinned) return;
    value_ = current();
    pinned = &value_;
    owner_ = true;
}

Settings::CallScope::~CallScope() {
    if (owner_) pinned = nullptr;
}

std::shared_ptr<const Settings> Settings::current() {
    if (pinned) return *pinned;
    static Cache cache;
    const std::string_view watched = watchedPath();
    // The thread's last answer, good while its watch tells no change: the
    // same test as the shared one below, without its lock (threads calling
    // at once would queue on it).
    struct Last {
        std::string watched;
        std::shared_ptr<platform::files::PathWatch> watch;
        std::uint64_t stamp = 0;
        std::shared_ptr<const Settings> value;
    };
    thread_local Last last;
    if (last.value && last.watched == watched && platform::files::stampOf(*last.watch) == last.stamp) return last.value;
    {
        std::shared_ptr<platform::files::PathWatch> watch;
        std::uint64_t stamp = 0;
        std::shared_ptr<const Settings> value;
        {
            std::lock_guard lock(cache.mu);
            if (cache.watched == watched) {
                watch = cache.watch;
                stamp = cache.stamp;
                value = cache.value;
            }
        }
        // Nothing of the path changed since the settings were read: a look at
        // the queue of file events instead of one at the path.
        if (watch && stamp != 0 && value && platform::files::stampOf(*watch) == stamp) {
            last = Last{std::string(watched), watch, stamp, value};
            return value;
        }
    }
    // The watch is in place before the path is looked at, so that a change
    // after the look moves its stamp.
    std::shared_ptr<platform::files::PathWatch> watch = platform::files::watchOf(std::string(watched), true);
    const std::uint64_t stamp = watch ? platform::files::stampOf(*watch) : 0;
    struct stat st {};
    bool exists = false;
    const std::string path = locate(st, exists);
    std::lock_guard lock(cache.mu);
    cache.watched = watched;
    cache.watch = watch;
    cache.stamp = stamp;
    if (cache.matches(path, exists, st)) return cache.value;

    std::shared_ptr<Settings> loaded;
    if (!exists) {
        loaded = std::const_pointer_cast<Settings>(fromText({}, {}, true));
        if (!path.empty()) loaded->loadError_ = "settings file not found: " + path;
        cache.remember(path, false, st, loaded);
        return loaded;
    }
    // Judge the permissions of the very file that is read (not of whatever
    // the path named a moment earlier). Opened without waiting: a pipe or
    // device in place of the file would otherwise hold the call forever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat fst {};
    if (fd < 0 || ::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
        if (fd >= 0) ::close(fd);
        loaded = std::const_pointer_cast<Settings>(fromText({}, path, true));
        loaded->loadError_ = "settings file cannot be read: " + path;
        cache.remember(path, true, st, loaded);
        return loaded;
    }
    // A settings file holds a few hundred lines: one larger than the cap is
    // refused as it stands (judged on the file opened), and the reading stops
    // at the cap whatever the file grows to meanwhile.
    if (static_cast<std::uint64_t>(fst.st_size) > kMaxSettingsBytes) {
        ::close(fd);
        loaded = std::const_pointer_cast<Settings>(fromText({}, path, true));
        loaded->loadError_ = tooLarge(path, static_cast<std::uint64_t>(fst.st_size));
        cache.remember(path, true, fst, loaded);
        return loaded;
    }
    std::string text;
    char buf[8192];
    bool readOk = true, over = false;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            if (text.size() + static_cast<std::size_t>(n) > kMaxSettingsBytes) {
                over = true;
                break;
            }
            text.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        readOk = n == 0;
        break;
    }
    ::close(fd);
    if (over) {
        loaded = std::const_pointer_cast<Settings>(fromText({}, path, true));
        loaded->loadError_ = tooLarge(path, 0);
        cache.remember(path, true, fst, loaded);
        return loaded;
    }
    bool priv = (fst.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    loaded = std::const_pointer_cast<Settings>(fromText(text, path, priv));
    if (!readOk) loaded->loadError_ = "settings file cannot be read: " + path;
    cache.remember(path, true, fst, loaded);
    return loaded;
}

namespace {

// The settings whose values have a form, and the form. A value of another
// form is not replaced by the default without a word: the settings are not
// usable until it is mended.
enum class Form { PositiveWhole, Whole, ZeroOrOne };
struct Rule {
    const char* section;
    const char* key;
    Form form;
    const char* fallback; // what a missing key means
};
constexpr Rule kRules[] = {
    {"limits", "MaxRequestBytes", Form::PositiveWhole, "16777216"},
    {"paths", "pictures_max_bytes", Form::PositiveWhole, "16777216"},
    {"mail", "AttachmentMaxBytes", Form::PositiveWhole, "20971520"},
    {"database", "CacheMiB", Form::PositiveWhole, "64"},
    {"regional", "AnsiCodePage", Form::PositiveWhole, "1252"},
    {"taxauthority", "PausaNovaTentativa", Form::Whole, "2000"},
    {"taxauthority", "TempoMaximoDocumento", Form::Whole, "60000"},
    {"portal", "AllowFirstPassword", Form::ZeroOrOne, "0"},
};

bool hasForm(const std::string& text, Form form) {
    if (form == Form::ZeroOrOne) return text == "0" || text == "1";
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    return form == Form::Whole || text.find_first_not_of('0') != std::string::npos;
}

const char* formText(Form form) {
    switch (form) {
    case Form::PositiveWhole: return "a whole number above 0";
    case Form::Whole: return "a whole number";
    case Form::ZeroOrOne: return "0 or 1";
    }
    return "";
}

} // namespace

std::vector<std::string> Settings::judgeValues() const {
    std::vector<std::string> invalid;
    for (const Rule& r : kRules) {
        const std::string section = foldCase(r.section), key = foldCase(r.key);
        auto sec = lines_.find(section);
        if (sec == lines_.end()) continue;
        auto line = sec->second.find(key);
        if (line == sec->second.end()) continue;
        const std::string value = trim(get(r.section, r.key));
        if (value.empty() || hasForm(value, r.form)) continue;
        invalid.push_back("line " + std::to_string(line->second) + ": [" + r.section + "] " + r.key + "=" + value +
                          " is not " + formText(r.form) + "; mend it, or remove the line for the default " +
                          r.fallback);
    }
    return invalid;
}

std::string Settings::unusable() const {
    if (!loadError_.empty()) return loadError_;
    if (invalid_.empty()) return {};
    return "settings file " + path_ + ", " + invalid_.front();
}

std::string Settings::get(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto s = values_.find(foldCase(section));
    if (s == values_.end()) return std::string(fallback);
    auto k = s->second.find(foldCase(key));
    if (k == s->second.end()) return std::string(fallback);
    return k->second;
}

bool Settings::has(std::string_view section, std::string_view key) const {
    auto s = values_.find(foldCase(section));
    return s != values_.end() && s->second.count(foldCase(key)) > 0;
}

namespace {
struct Refusals {
    std::mutex mu;
    std::string text;
};
Refusals& refusals() {
    static Refusals r;
    return r;
}
} // namespace

std::optional<std::string> Settings::secret(std::string_view section, std::string_view key,
                                            std::string_view fallback) const {
    if (!private_ && has(section, key)) {
        auto& r = refusals();
        std::lock_guard lock(r.mu);
        r.text = secretRefusal();
        return std::nullopt;
    }
    return get(section, key, fallback);
}

std::string Settings::refusedSecrets() {
    auto& r = refusals();
    std::lock_guard lock(r.mu);
    return r.text;
}

std::string Settings::secretRefusal() const {
    if (private_) return {};
    return "the settings file " + path_ +
           " can be read by other users, so its secrets (keys, passwords) are not used: make it readable by its "
           "owner alone with chmod 600 " + path_;
}

std::string Settings::tempFolder() const {
    std::string t = get("paths", "temp");
    if (!t.empty()) return t;
    if (const char* e = std::getenv("TMPDIR"); e && *e) return e;
    return "/tmp";
}

std::size_t Settings::maxRequestBytes() const { return maxRequestBytes_; }

std::size_t Settings::readMaxRequestBytes() const {
    return static_cast<std::size_t>(positiveWhole("limits", "MaxRequestBytes", std::int64_t{16} << 20));
}

std::int64_t Settings::positiveWhole(std::string_view section, std::string_view key, std::int64_t fallback) const {
    const std::string v = trim(get(section, key));
    std::int64_t n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || n <= 0) return fallback;
    return n;
}

ScopedFile::ScopedFile(const std::string& text, unsigned mode) {
    std::string name = (std::filesystem::temp_directory_path() / "wcv-settings-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return;
    ::fchmod(fd, static_cast<mode_t>(mode));
    ::close(fd);
    std::ofstream(name, std::ios::trunc) << text;
    if (const char* old = std::getenv("WCORVELIN_CONFIG")) old_ = old;
    path_ = std::move(name);
    ::setenv("WCORVELIN_CONFIG", path_.c_str(), 1);
}

ScopedFile::~ScopedFile() {
    if (path_.empty()) return;
    if (old_) ::setenv("WCORVELIN_CONFIG", old_->c_str(), 1);
    else ::unsetenv("WCORVELIN_CONFIG");
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

} // namespace wcv::settings
