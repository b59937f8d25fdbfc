/*
 * Carries the engine-independent half of the storage layer: the Connection helpers, the
 * transaction guard and the connection pool. A lease takes an idle connection or opens a new one,
 * and its destructor puts it back or, if it is broken, drops it. The pool's count and idle list
 * are shared between threads and change only under its mutex.
 */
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
  db_.commit();
}

void backOff(int attempt) {
  // Random, so that the transactions that conflicted do not meet again at once.
  thread_local std::minstd_rand random{std::random_device{}()};
  // Attempt 1 waits 100 to 299 microseconds; from attempt 25 on the range stays at 100 to 5099.
  const int most = 200 * std::min(attempt, 25);
  std::this_thread::sleep_for(std::chrono::microseconds(100 + random() % most));
}

Database::Database(std::string location, size_t maxConnections)
    : location_(std::move(location)),
      engine_(isPostgresUrl(location_) ? Engine::Postgres : Engine::Sqlite),
      maxConnections_(maxConnections) {}

Database::~Database() = default;

std::unique_ptr<Connection> Database::connect() const {
  return engine_ == Engine::Postgres ? openPostgres(location_) : openSqlite(location_);
}

Database::Lease Database::lease() {
  {
    std::unique_lock lock(mutex_);
    returned_.wait(
        lock, [&] { return !idle_.empty() || maxConnections_ == 0 || open_ < maxConnections_; });
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection));
    }
    // The slot is counted before connecting, because connect() runs outside the lock and other
    // threads must already see it taken; the catch below gives it back.
    ++open_;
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

Database::Lease::~Lease() {
  // A moved-from lease holds no connection and so returns nothing.
  if (!connection_) return;
  std::lock_guard lock(owner_->mutex_);
  if (connection_->healthy()) {
    owner_->idle_.push_back(std::move(connection_));
  } else {
    connection_.reset();
    --owner_->open_;
  }
  owner_->returned_.notify_one();
}

}  // namespace quillora::server
