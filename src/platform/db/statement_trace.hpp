// What one thread sends to the database, statement by statement, as the ODBC
// back end sends it to SQL Server; and the answers of a server that is not at
// hand (a deadlock victim, a time-out), given on demand to the statement of
// one's choice. Every connection the layer opens passes its work through
// here (guarded_connection.cpp), on both back ends, so that the embedded
// database shows the round trips a call makes to SQL Server and meets the
// server's failures with the server's consequences.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wcv::db {

class StatementTrace {
public:
    enum class Kind {
        Statement, // a statement text (an insert with the reading of its identity: one batch)
        Procedure, // a stored-procedure call ("{? = call Name(?,?)}")
        Begin,     // a transaction begins
        Commit,
        Rollback,
    };
    struct Entry {
        Kind kind;
        std::string text;           // the text sent; empty for the transaction's own steps
        bool inTransaction = false; // sent inside its connection's open transaction
        // A write sent behind (Connection::executeBehind): it travels in the
        // same round trip as the entry after it.
        bool carried = false;
    };

    // Starts listing what this thread sends. Traces nest: an inner one lists
    // what is sent while it lives, and its outer ones list it as well.
    // Statements that the embedded stand-in of a stored procedure runs are
    // the procedure's own body on the server: they are not listed.
    StatementTrace();
    ~StatementTrace();
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    // Each entry is one round trip to the server, but those carried by the
    // entry after them.
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    std::size_t roundTrips() const noexcept { return roundTrips_; }
    // Statements and procedure calls only (what failStatement counts).
    std::size_t statements() const noexcept { return statements_; }

    // Each round trip first waits this long: the network between the service
    // and a server (0.3 ms on a LAN). Zero by default.
    void setRoundTripDelay(std::chrono::nanoseconds delay) noexcept { delay_ = delay; }

    // The `n`-th statement or procedure call sent from now on (1-based) is
    // answered as SQL Server answers `sqlState` instead of running:
    //   "40001"  the deadlock victim: the server has already rolled the
    //            connection's transaction back (native error 1205);
    //   "HYT00"  the command time-out: the statement is cancelled, the
    //            transaction is left open;
    //   "23000", "22001", "42S02" or any other state: the server refuses
    //            the statement with its own message (a duplicate key, a text
    //            too long for its column, an object that does not exist, a
    //            general error).
    // For tests: the library never arms it.
    void failStatement(std::size_t n, std::string sqlState);
    // The next commit sent from now on is answered as SQL Server answers
    // `sqlState` instead of being made: "40001" and "HYT00" as above (the
    // transaction is gone, none of it made durable), any other state the
    // server's refusal with its own message (the transaction left open, for
    // the caller to roll back). For tests: the library never arms it.
    void failCommit(std::string sqlState);
    // Whether the armed failure has been given.
    bool failed() const noexcept { return failGiven_; }

    // Used by the layer: notes one round trip of this thread (waiting the
    // delay of each live trace), or a statement `carried` by the next one;
    // answers the SQL state to fail the statement with, or "" to run it.
    static std::string sent(Kind kind, std::string_view text, bool inTransaction = false, bool carried = false);

private:
    StatementTrace* outer_;
    std::vector<Entry> entries_;
    std::size_t statements_ = 0;
    std::size_t roundTrips_ = 0;
    std::chrono::nanoseconds delay_{0};
    std::size_t failAt_ = 0;
    std::string failState_;
    std::string failCommitState_;
    bool failGiven_ = false;
};

// What the caller of a public call is told when the server gave up a
// statement the call sent (a deadlock victim, a time-out): the clear text of
// the last such failure this thread met since resetServerGiveUp(), whatever
// routine caught it on its way; nullopt when there was none. The frame of a
// public call resets it when the call begins and answers it when the call
// answers an error, since the routine that refused may only have seen its
// consequence (a setting that could not be read, a line that was not written).
std::optional<std::string> serverGiveUp() noexcept;
void resetServerGiveUp() noexcept;

} // namespace wcv::db
