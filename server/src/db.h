// The storage seam: the routes, the economy and the stand-ins speak to this small interface,
// and SQLite (one file, the default) and PostgreSQL (one database for several server instances)
// are its two implementations.
//
// SQL is written once for both engines, with numbered parameters (`?1`, `?2`, ...; PostgreSQL
// gets them as `$1`, `$2`, ...) and in the syntax both understand (`ON CONFLICT ... DO ...`,
// `RETURNING id`); a query whose best plan the two planners reach only from different shapes
// (a player's sessions list) says it each engine's way. Every value from outside goes in as a
// bound parameter, never as SQL text. Each connection keeps its statements prepared (or, behind a
// pooler, their text in PostgreSQL's numbering), by the address of their SQL text, which must
// therefore be a string literal.
//
// On PostgreSQL a database that cannot serve (away, too slow, no connection free) is an error of
// its own, Unavailable, which the routes answer with 503 and Retry-After.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quillora::server {

enum class Engine { Sqlite, Postgres };

// "postgresql://..." or "postgres://..." (libpq's connection URI) names a PostgreSQL database;
// anything else is a SQLite file.
bool isPostgresUrl(std::string_view location);

// A PostgreSQL URL whose connections put `schema` first on their search path, so that several
// test runs or benchmarks can share one database without seeing each other's tables.
std::string withSearchPath(const std::string& url, const std::string& schema);

// Bytes stored as a BLOB (bytea) rather than as text.
struct Blob {
  std::string bytes;
};

using Value = std::variant<std::nullptr_t, int64_t, std::string, Blob>;

// A transaction of PostgreSQL lost a race with a concurrent one (a serialization failure or a
// deadlock): rolled back, and safe to run again from its start.
struct Conflict : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The database cannot serve the request now: it cannot be reached, it went away, a statement or
// a lock took longer than its time-out, or no connection came free in time. Nothing is wrong with
// the request: it may be sent again in a moment (the routes answer 503 with Retry-After).
struct Unavailable : std::runtime_error {
  enum Kind { Unreachable, Timeout, Busy };
  Unavailable(Kind kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
  Kind kind;
  const char* kindName() const {
    return kind == Unreachable ? "database-unreachable"
           : kind == Timeout   ? "database-timeout"
                               : "database-busy";
  }
};

// The connection died under a statement: nothing sent on it since the last commit took effect,
// so a transaction may run again on a fresh connection (see transaction()).
struct ConnectionLost : Unavailable {
  explicit ConnectionLost(const std::string& message) : Unavailable(Unreachable, message) {}
};

// The rows of one statement, as an engine gives them.
class Rows {
 public:
  virtual bool step() = 0;                         // true while a row is ready
  virtual int64_t integer(int column) const = 0;   // 0 for NULL
  virtual std::string text(int column) const = 0;  // a BLOB's bytes, an integer's digits
  // The bytes of a text or BLOB column, without a copy; valid until the next step.
  virtual std::string_view view(int column) const = 0;
  virtual bool isNull(int column) const = 0;
  // The statement is finished with: its engine resets or frees it.
  virtual void release() = 0;

 protected:
  ~Rows() = default;
};

class Statement {
 public:
  explicit Statement(Rows* rows) : rows_(rows) {}
  Statement(Statement&& other) noexcept : rows_(std::exchange(other.rows_, nullptr)) {}
  ~Statement() {
    if (rows_) rows_->release();
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool step() { return rows_->step(); }
  int64_t integer(int column) const { return rows_->integer(column); }
  std::string text(int column) const { return rows_->text(column); }
  std::string_view view(int column) const { return rows_->view(column); }
  bool isNull(int column) const { return rows_->isNull(column); }

 private:
  Rows* rows_;
};

enum class Isolation {
  Serializable,  // the default: as if the transactions ran one after the other
  ReadCommitted  // each statement sees what is committed when it starts (schema migrations)
};

class Connection {
 public:
  virtual ~Connection() = default;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  virtual Engine engine() const = 0;
  // A prepared statement with the values bound in order.
  virtual Statement query(const char* sql, const std::vector<Value>& values = {}) = 0;
  // Several statements, no parameters (schemas).
  virtual void script(const std::string& sql) = 0;
  // Rows changed by the last statement.
  virtual int changes() = 0;
  // The id of the last row inserted; SQLite only (PostgreSQL queries say `RETURNING id`).
  virtual int64_t lastInsertId() = 0;
  // False once the connection to the database is lost; the pool then drops it.
  virtual bool healthy() const { return true; }
  // Whether the connection still answers: `roundTrip` asks the database, otherwise only what
  // has already arrived on its socket is read (a restart's farewell, a closed socket).
  virtual bool alive(bool /*roundTrip*/) { return true; }
  // Opens the connection again after it was lost; throws Unavailable when that fails.
  virtual void reconnect() {}
  // PostgreSQL: statements are sent unnamed (see Statements).
  virtual bool unnamedStatements() const { return false; }
  // PostgreSQL's LISTEN: the socket to wait on, and the notifications that arrived on it as
  // (channel, payload); throws ConnectionLost when the connection is gone.
  virtual int socket() const { return -1; }
  virtual std::vector<std::pair<std::string, std::string>> notifications() { return {}; }

  void exec(const char* sql, const std::vector<Value>& values = {});
  std::optional<int64_t> integer(const char* sql, const std::vector<Value>& values = {});

 protected:
  friend class Transaction;
  // SQLite takes its write lock at once (BEGIN IMMEDIATE), so its transactions never conflict;
  // PostgreSQL runs them serializable, and a commit may then throw Conflict.
  virtual void begin(Isolation isolation) = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
};

// A transaction on construction, rolled back unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Connection& db, Isolation isolation = Isolation::Serializable);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& db_;
  bool done_ = false;
};

// A pause before a transaction that conflicted runs again, longer after each attempt.
void backOff(int attempt);
constexpr int kTransactionAttempts = 60;

// Runs `work` as one transaction and commits it when it returns (when it returns a bool, only
// when that is true). A transaction that lost a race is run again from its start: `work` must
// change nothing outside the database until it returns, and set every result it gives anew.
//
// A connection that died before the commit was sent (a restart of PostgreSQL, a dropped
// connection the pool could not know of) committed nothing: the work runs once more on a fresh
// one. One that dies during the commit leaves its outcome unknown, and that is not retried.
template <class Work>
void transaction(Connection& db, Work&& work, Isolation isolation = Isolation::Serializable) {
  bool reconnected = false;
  for (int attempt = 1;; ++attempt) {
    try {
      Transaction tx(db, isolation);
      if constexpr (std::is_same_v<std::invoke_result_t<Work&>, bool>) {
        if (work()) tx.commit();
      } else {
        work();
        tx.commit();
      }
      return;
    } catch (const Conflict&) {
      if (attempt >= kTransactionAttempts) throw;
      backOff(attempt);
    } catch (const ConnectionLost&) {
      if (reconnected) throw;
      reconnected = true;
      db.reconnect();
    }
  }
}

// How PostgreSQL statements are sent: prepared once per connection and run by name, or as unnamed
// statements (parsed with every run) that a pooler in transaction mode can pass to whichever
// server connection it likes. `Auto` prepares them unless a pooler (or anything else between)
// stands in front of PostgreSQL: the port PostgreSQL says it listens on is not the one connected
// to.
enum class Statements { Auto, Prepared, Unnamed };

// What the server asks of its PostgreSQL connections; a setting in the URL wins over these.
struct PostgresOptions {
  std::string applicationName;  // shown in pg_stat_activity
  int connectTimeoutSeconds = 5;
  int statementTimeoutMs = 10000;  // 0: none
  int lockTimeoutMs = 3000;        // 0: none
  int keepaliveIdleSeconds = 10;   // then a probe every 5 s, 3 unanswered and it is dead
  Statements statements = Statements::Auto;
  std::chrono::milliseconds leaseWait{5000};  // how long a request waits for a free connection
};

// A pool of connections to one database. A connection serves one thread at a time (it is
// leased); the pool holds at most `maxConnections` (0: no bound), and a lease waits for one,
// on PostgreSQL at most `leaseWait`.
class Database {
 public:
  // A SQLite file, or a PostgreSQL database by URL (isPostgresUrl).
  explicit Database(std::string location, size_t maxConnections = 0, PostgresOptions options = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Engine engine() const { return engine_; }

  class Lease {
   public:
    Lease(Database& owner, std::unique_ptr<Connection> connection)
        : owner_(&owner), connection_(std::move(connection)) {}
    Lease(Lease&&) = default;
    ~Lease();
    Connection& operator*() { return *connection_; }
    Connection* operator->() { return connection_.get(); }

   private:
    Database* owner_;
    std::unique_ptr<Connection> connection_;
  };

  // Throws Unavailable at once while the database is known to be away (setAvailable), or when
  // no connection comes free within the wait.
  Lease lease();

  // A connection of its own, outside the pool (a monitor's, a listener's).
  std::unique_ptr<Connection> connect();

  // What the monitor found (see DatabaseMonitor); without a monitor the database counts as there.
  void setAvailable(bool available, const std::string& why = "");
  bool available() const { return available_; }
  std::string unavailableWhy() const;
  size_t size() const { return maxConnections_; }
  const PostgresOptions& options() const { return options_; }

 private:
  struct Idle {
    std::unique_ptr<Connection> connection;
    std::chrono::steady_clock::time_point since;
  };

  std::string location_;
  Engine engine_;
  size_t maxConnections_;
  PostgresOptions options_;
  std::atomic<int> unnamed_{-1};  // Auto's finding, made on the first connection (-1: not yet)
  std::atomic<bool> available_{true};
  mutable std::mutex mutex_;
  std::condition_variable returned_;
  size_t open_ = 0;  // leased and idle
  std::vector<Idle> idle_;
  // A connection was found dead at this time: the ones idle since before are asked before use.
  std::chrono::steady_clock::time_point lostAt_{};
  std::string why_;
};

// The two engines. `unnamed`: nullopt asks the database whether a pooler stands between (with
// Statements::Auto); both throw Unavailable when the database cannot be reached.
std::unique_ptr<Connection> openSqlite(const std::filesystem::path& file);
// Throws (not Unavailable) for a URL libpq cannot read, which no wait would mend.
void checkPostgresUrl(const std::string& url);
std::unique_ptr<Connection> openPostgres(const std::string& url, const PostgresOptions& options,
                                         std::optional<bool> unnamed);

}  // namespace quillora::server
