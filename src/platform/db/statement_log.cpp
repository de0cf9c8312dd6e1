// Recording of the statements and procedure calls that the data layer sends
// (see statement_log.hpp). One JSON object per line, appended to the file the
// environment names; each distinct record is written once per process, under
// a file lock, so that the many test processes of a run can share one file.
#include "platform/db/statement_log.hpp"

#ifdef WCORVELIN_STATEMENT_LOG

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace wcv::db::detail {
namespace {

// The ADO names of types and directions, as the database's procedure lists
// are written.
const char* adoTypeName(DataType t) {
    switch (t) {
    case DataType::Empty: return "adEmpty";
    case DataType::SmallInt: return "adSmallInt";
    case DataType::Integer: return "adInteger";
    case DataType::Single: return "adSingle";
    case DataType::Double: return "adDouble";
    case DataType::Currency: return "adCurrency";
    case DataType::Date: return "adDate";
    case DataType::Boolean: return "adBoolean";
    case DataType::Decimal: return "adDecimal";
    case DataType::TinyInt: return "adTinyInt";
    case DataType::UnsignedTinyInt: return "adUnsignedTinyInt";
    case DataType::BigInt: return "adBigInt";
    case DataType::Guid: return "adGUID";
    case DataType::Binary: return "adBinary";
    case DataType::Char: return "adChar";
    case DataType::WChar: return "adWChar";
    case DataType::Numeric: return "adNumeric";
    case DataType::DBTimeStamp: return "adDBTimeStamp";
    case DataType::VarChar: return "adVarChar";
    case DataType::LongVarChar: return "adLongVarChar";
    case DataType::VarWChar: return "adVarWChar";
    case DataType::LongVarWChar: return "adLongVarWChar";
    case DataType::VarBinary: return "adVarBinary";
    case DataType::LongVarBinary: return "adLongVarBinary";
    }
    return "adUnknown";
}

const char* adoDirectionName(ParamDirection d) {
    switch (d) {
    case ParamDirection::Input: return "adParamInput";
    case ParamDirection::Output: return "adParamOutput";
    case ParamDirection::InputOutput: return "adParamInputOutput";
    case ParamDirection::ReturnValue: return "adParamReturnValue";
    }
    return "adParamUnknown";
}

class Recorder {
public:
    static Recorder* instance() {
        static Recorder* r = [] {
            const char* path = std::getenv("WCORVELIN_STATEMENT_LOG");
            return path && *path ? new Recorder(path) : nullptr;
        }();
        return r;
    }

    void record(const nlohmann::json& entry) {
        std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        line += '\n';
        std::lock_guard lock(mutex_);
        if (fd_ < 0 || !seen_.insert(line).second) return;
        flock(fd_, LOCK_EX);
        for (std::size_t done = 0; done < line.size();) {
            ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        flock(fd_, LOCK_UN);
    }

private:
    explicit Recorder(const char* path) {
        fd_ = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) std::fprintf(stderr, "statement log: cannot open %s\n", path);
    }
    int fd_ = -1;
    std::mutex mutex_;
    std::unordered_set<std::string> seen_;
};

thread_local const std::source_location* currentOrigin = nullptr;

// "src/stock/balances.cpp:35": the sending line, relative to the source tree.
std::string originText() {
    if (!currentOrigin) return {};
    std::string_view file = currentOrigin->file_name();
    // Absolute below the source tree, or relative to the build folder (as a
    // compiler cache may write it): either way from "src/" or "tests/" on.
    constexpr std::string_view root = WCORVELIN_SOURCE_DIR "/";
    if (file.substr(0, root.size()) == root) file.remove_prefix(root.size());
    while (file.substr(0, 3) == "../" || file.substr(0, 2) == "./") file.remove_prefix(file[1] == '.' ? 3 : 2);
    return std::string(file) + ":" + std::to_string(currentOrigin->line());
}

// Statements run by a procedure's embedded stand-in are the procedure's own
// body, not text that SQL Server receives: they are not recorded.
thread_local int insideProcedure = 0;

class RecordingConnection final : public ConnectionImpl {
public:
    RecordingConnection(std::shared_ptr<ConnectionImpl> inner, Recorder& recorder)
        : inner_(std::move(inner)), recorder_(recorder) {}

    std::string backendName() const override { return inner_->backendName(); }
    ConnectionImpl& backend() override { return inner_->backend(); }
    void close() override { inner_->close(); }
    void setCommandTimeout(int seconds) override { inner_->setCommandTimeout(seconds); }
    std::int64_t execute(std::string_view sql, const Params& params) override {
        recordText(sql);
        return inner_->execute(sql, params);
    }
    std::unique_ptr<Cursor> query(std::string_view sql, const Params& params) override {
        recordText(sql);
        return inner_->query(sql, params);
    }
    std::unique_ptr<Cursor> queryForwardOnly(std::string_view sql, const Params& params) override {
        recordText(sql);
        return inner_->queryForwardOnly(sql, params);
    }
    Variant insertIdentity(std::string_view sql, const Params& params) override {
        recordText(identityBatch(sql));
        return inner_->insertIdentity(sql, params);
    }
    void begin() override { inner_->begin(); }
    void commit() override { inner_->commit(); }
    void rollback() override { inner_->rollback(); }
    bool inTransaction() const override { return inner_->inTransaction(); }
    void beginRead() override { inner_->beginRead(); }
    void endRead() noexcept override { inner_->endRead(); }
    Variant lastIdentity() override { return inner_->lastIdentity(); }
    std::optional<std::string> dataVersion() override { return inner_->dataVersion(); }
    std::vector<std::string> primaryKey(const std::string& table) override { return inner_->primaryKey(table); }
    std::int64_t callProcedure(Connection& self, const std::string& name, std::vector<Parameter>& params,
                               int timeoutSeconds, Recordset* rows) override {
        recordProcedure(name, params);
        struct Depth {
            Depth() { ++insideProcedure; }
            ~Depth() { --insideProcedure; }
        } depth;
        return inner_->callProcedure(self, name, params, timeoutSeconds, rows);
    }
    void keepBehind(BehindWrite write) override {
        if (write.procedure) recordProcedure(write.sql, write.arguments);
        else recordText(write.sql);
        inner_->keepBehind(std::move(write));
    }
    void sendBehind(std::vector<BehindWrite> writes, bool alone) override {
        inner_->sendBehind(std::move(writes), alone);
    }
    bool behindFailed() const noexcept override { return inner_->behindFailed(); }

private:
    void recordProcedure(const std::string& name, const std::vector<Parameter>& params) {
        if (insideProcedure) return;
        nlohmann::json list = nlohmann::json::array();
        for (const auto& p : params)
            list.push_back({{"name", p.name},
                            {"type", adoTypeName(p.type)},
                            {"direction", adoDirectionName(p.direction)},
                            {"size", p.size}});
        recorder_.record({{"procedure", name}, {"parameters", std::move(list)}, {"from", originText()}});
    }
    void recordText(std::string_view sql) {
        if (!insideProcedure) recorder_.record({{"sql", std::string(sql)}, {"from", originText()}});
    }
    std::shared_ptr<ConnectionImpl> inner_;
    Recorder& recorder_;
};

} // namespace

StatementOrigin::StatementOrigin(const std::source_location& where) noexcept : previous_(currentOrigin) {
    currentOrigin = &where;
}
StatementOrigin::~StatementOrigin() { currentOrigin = previous_; }

StatementLogPause::StatementLogPause() noexcept { ++insideProcedure; }
StatementLogPause::~StatementLogPause() { --insideProcedure; }

std::shared_ptr<ConnectionImpl> recordStatements(std::shared_ptr<ConnectionImpl> impl) {
    Recorder* recorder = Recorder::instance();
    if (!recorder || !impl) return impl;
    return std::make_shared<RecordingConnection>(std::move(impl), *recorder);
}

} // namespace wcv::db::detail

#else

namespace wcv::db::detail {
std::shared_ptr<ConnectionImpl> recordStatements(std::shared_ptr<ConnectionImpl> impl) { return impl; }
StatementOrigin::StatementOrigin(const std::source_location&) noexcept : previous_(nullptr) {}
StatementOrigin::~StatementOrigin() = default;
StatementLogPause::StatementLogPause() noexcept = default;
StatementLogPause::~StatementLogPause() = default;
} // namespace wcv::db::detail

#endif
