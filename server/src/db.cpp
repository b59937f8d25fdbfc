#include "db.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace quillora::server {

bool isPostgresUrl(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string withSearchPath(const std::string& url, const std::string& schema) {
  // libpq's `options` parameter, percent-encoded: "-csearch_path=<schema>".
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
         schema;
}

void Connection::exec(const char* sql, const std::vector<Value>& values) {
  auto statement = query(sql, values);
  while (statement.step()) {
  }
}

// No row and a NULL in the first column give the same empty result; further rows are not read.
std::optional<int64_t> Connection::integer(const char* sql, const std::vector<Value>& values) {
  auto statement = query(sql, values);
  if (!statement.step() || statement.isNull(0)) return std::nullopt;
  return statement.integer(0);
}

Transaction::Transaction(Connection& db, Isolation isolation) : db_(db) {
  db_.begin(isolation);
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    db_.rollback();
  } catch (...) {
    // A connection that failed mid-way has rolled back by itself.
  }
}

void Transaction::commit() {
  done_ = true;  // a commit that fails has ended the transaction all the same
  try {
    db_.commit();
  } catch (const ConnectionLost& e) {
    // The commit may have taken effect before the connection went: not to be run again.
    throw Unavailable(Unavailable::Unreachable,
                      std::string("the connection was lost during a commit: ") + e.what());
  }
}

void backOff(int attempt) {
  // Random, so that the transactions that conflicted do not meet again at once.
  thread_local std::minstd_rand random{std::random_device{}()};
  // Attempt 1 waits 100 to 299 microseconds; from attempt 25 on the range stays at 100 to 5099.
  const int most = 200 * std::min(attempt, 25);
  std::this_thread::sleep_for(std::chrono::microseconds(100 + random() % most));
}

Database::Database(std::string location, size_t maxConnections, PostgresOptions options)
    : location_(std::move(location)),
      engine_(isPostgresUrl(location_) ? Engine::Postgres : Engine::Sqlite),
      maxConnections_(maxConnections),
      options_(std::move(options)) {
  if (engine_ == Engine::Postgres) checkPostgresUrl(location_);
}

Database::~Database() = default;

std::unique_ptr<Connection> Database::connect() {
  if (engine_ == Engine::Sqlite) return openSqlite(location_);
  const int known = unnamed_;
  auto connection =
      openPostgres(location_, options_, known < 0 ? std::nullopt : std::optional<bool>(known == 1));
  unnamed_ = connection->unnamedStatements() ? 1 : 0;
  return connection;
}

void Database::setAvailable(bool available, const std::string& why) {
  std::lock_guard lock(mutex_);
  available_ = available;
  why_ = available ? "" : why;
  if (!available) lostAt_ = std::chrono::steady_clock::now();
  returned_.notify_all();  // leases waiting for a connection give up at once
}

std::string Database::unavailableWhy() const {
  std::lock_guard lock(mutex_);
  return why_;
}

Database::Lease Database::lease() {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + options_.leaseWait;
  for (;;) {
    std::unique_ptr<Connection> connection;
    bool askFirst = false;
    {
      std::unique_lock lock(mutex_);
      const bool got = returned_.wait_until(lock, deadline, [&] {
        return !available_ || !idle_.empty() || maxConnections_ == 0 || open_ < maxConnections_;
      });
      if (!available_) throw Unavailable(Unavailable::Unreachable, "database unavailable: " + why_);
      if (!got) {
        throw Unavailable(Unavailable::Busy, "no database connection free within " +
                                                 std::to_string(options_.leaseWait.count()) +
                                                 " ms");
      }
      if (idle_.empty()) {
        ++open_;
      } else {
        askFirst = idle_.back().since <= lostAt_;
        connection = std::move(idle_.back().connection);
        idle_.pop_back();
      }
    }
    if (connection) {
      // A restart of the database ends every connection at once, and the pool cannot know until
      // it looks: what arrived on an idle one is read, and after a loss the ones idle since
      // before it are asked. A dead one is dropped and the next tried.
      if (connection->alive(askFirst)) return Lease(*this, std::move(connection));
      std::lock_guard lock(mutex_);
      --open_;
      lostAt_ = Clock::now();
      continue;
    }
    try {
      return Lease(*this, connect());
    } catch (...) {
      std::lock_guard lock(mutex_);
      --open_;
      returned_.notify_one();
      throw;
    }
  }
}

Database::Lease::~Lease() {
  if (!connection_) return;
  std::lock_guard lock(owner_->mutex_);
  if (connection_->healthy()) {
    owner_->idle_.push_back({std::move(connection_), std::chrono::steady_clock::now()});
  } else {
    // Its neighbours were likely ended by the same cause.
    connection_.reset();
    --owner_->open_;
    owner_->lostAt_ = std::chrono::steady_clock::now();
  }
  owner_->returned_.notify_one();
}

}  // namespace quillora::server
