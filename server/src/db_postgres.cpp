// PostgreSQL through libpq: each connection prepares a statement the first time it runs it (or,
// behind a pooler, sends it unnamed every time), and sends every value as a parameter (numbers as
// text, text and bytes as they are), asking for the rows in binary, so that no number is printed
// and parsed again on the way back. Every connection has connect, statement and lock time-outs
// and TCP keepalives, and is named after the instance in pg_stat_activity.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "db.h"

namespace quillora::server {

namespace {
// The type ids of the columns and parameters used here (PostgreSQL's catalog, pg_type).
constexpr Oid kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
              kOid = 26, kUnknown = 705, kVarchar = 1043;

bool isConflict(const PGresult* result) {
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  // serialization_failure, deadlock_detected
  return state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0);
}

// "?1" becomes "$1" (and a bare "?" the next number), outside quoted text.
std::string numberedParameters(const char* sql, int& count) {
  std::string out;
  count = 0;
  bool quoted = false;
  for (const char* p = sql; *p; ++p) {
    // A doubled quote inside a literal flips the flag twice, so 'it''s ?' stays quoted to its end.
    if (*p == '\'') quoted = !quoted;
    if (*p != '?' || quoted) {
      out += *p;
      continue;
    }
    int number = 0;
    while (p[1] >= '0' && p[1] <= '9') number = number * 10 + (*++p - '0');
    // A bare ? takes one more than the highest number so far: "a = ?2 AND b = ?" gives $2 and $3,
    // and count ends at 3.
    if (number == 0) number = count + 1;
    count = std::max(count, number);
    out += '$';
    out += std::to_string(number);
  }
  return out;
}

// Binary integers arrive in network byte order. The unsigned char cast stops a byte such as 0xFF
// from being sign-extended over the bytes already shifted in.
uint64_t bigEndian(const char* bytes, int length) {
  uint64_t n = 0;
  for (int i = 0; i < length; ++i) n = (n << 8) | static_cast<unsigned char>(bytes[i]);
  return n;
}

// Owns one PGresult, which already holds the whole result in memory; step() only moves an index,
// and the readers take the row it stands on.
class PostgresRows final : public Rows {
 public:
  explicit PostgresRows(PGresult* result) : result_(result), rows_(PQntuples(result)) {}

  bool step() override { return ++row_ < rows_; }

  int64_t integer(int column) const override {
    if (PQgetisnull(result_, row_, column)) return 0;
    const char* value = PQgetvalue(result_, row_, column);
    const int length = PQgetlength(result_, row_, column);
    switch (PQftype(result_, column)) {
      case kInt8:
        return static_cast<int64_t>(bigEndian(value, 8));
      case kInt4:
        // The narrowing cast restores the sign: -1 arrives as FF FF FF FF, is 4294967295 as a
        // uint64_t and becomes -1 again as an int32_t.
        return static_cast<int32_t>(bigEndian(value, 4));
      case kInt2:
        return static_cast<int16_t>(bigEndian(value, 2));
      case kOid:
        return static_cast<uint32_t>(bigEndian(value, 4));
      case kBool:
        return value[0] != 0;
      case kText:
      case kVarchar:
      case kName:
      case kUnknown: {
        // Text that does not start with a number leaves n at 0, and trailing characters are
        // ignored: "12ab" reads as 12.
        int64_t n = 0;
        std::from_chars(value, value + length, n);
        return n;
      }
      default:
        // Other types end here, such as the numeric that sum() over a bigint column yields; such a
        // query needs a cast in its SQL.
        throw std::logic_error("not an integer column");
    }
  }

  std::string text(int column) const override {
    switch (PQftype(result_, column)) {
      case kInt8:
      case kInt4:
      case kInt2:
      case kOid:
      case kBool:
        // A boolean comes out as "1" or "0", because it goes through integer(). The NULL test
        // comes first, or a NULL number would read as "0".
        return isNull(column) ? std::string() : std::to_string(integer(column));
      default:
        return std::string(view(column));
    }
  }

  // The view points into result_, so it must not outlive the Statement. NULL gives an empty view
  // just as an empty text does; isNull tells them apart.
  std::string_view view(int column) const override {
    switch (PQftype(result_, column)) {
      case kInt8:
      case kInt4:
      case kInt2:
      case kOid:
      case kBool:
        // A binary number has no digits in memory to point at; text() makes them.
        throw std::logic_error("not a text column");
      default:
        return std::string_view(PQgetvalue(result_, row_, column),
                                static_cast<size_t>(PQgetlength(result_, row_, column)));
    }
  }

  bool isNull(int column) const override { return PQgetisnull(result_, row_, column) != 0; }

  // Statement's destructor calls this through a Rows pointer, so the object must come from new and
  // must not be touched afterwards.
  void release() override {
    PQclear(result_);
    delete this;
  }

 private:
  // Private, so that the object cannot live on the stack, where release() would delete it wrongly.
  ~PostgresRows() = default;

  PGresult* result_;
  int rows_;
  // step() increments before it compares, so the first call lands on row 0 and an empty result
  // gives false at once.
  int row_ = -1;
};

std::string stateOf(const PGresult* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  return state ? state : "";
}

std::string trimmed(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

class PostgresConnection final : public Connection {
 public:
  PostgresConnection(const std::string& url, const PostgresOptions& options,
                     std::optional<bool> unnamed)
      : options_(options) {
    // Ours first: what the URL says wins over them.
    const std::string connectTimeout = std::to_string(std::max(2, options.connectTimeoutSeconds));
    const std::string keepaliveIdle = std::to_string(std::max(1, options.keepaliveIdleSeconds));
    std::vector<const char*> keys = {"connect_timeout",     "keepalives",       "keepalives_idle",
                                     "keepalives_interval", "keepalives_count", "client_encoding"};
    std::vector<const char*> values = {
        connectTimeout.c_str(), "1", keepaliveIdle.c_str(), "5", "3", "UTF8"};
    if (!options.applicationName.empty()) {
      keys.push_back("application_name");
      values.push_back(options.applicationName.c_str());
    }
    keys.push_back("dbname");
    values.push_back(url.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string message = conn_ ? trimmed(PQerrorMessage(conn_)) : "out of memory";
      PQfinish(conn_);
      // The URL may hold a password: only libpq's message is shown.
      throw Unavailable(Unavailable::Unreachable, "cannot connect to PostgreSQL: " + message);
    }
    // "relation already exists, skipping" and the like are not worth a line on stderr.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    try {
      unnamed_ =
          options.statements == Statements::Unnamed ||
          (options.statements == Statements::Auto && (unnamed ? *unnamed : behindSomething()));
      setUp();
    } catch (...) {
      PQfinish(conn_);
      throw;
    }
  }

  ~PostgresConnection() override { PQfinish(conn_); }

  Engine engine() const override { return Engine::Postgres; }

  Statement query(const char* sql, const std::vector<Value>& values) override {
    try {
      return run(sql, values);
    } catch (const ConnectionLost&) {
      // A read on its own changes nothing: it is asked again on a fresh connection.
      if (inTransaction_ || std::strncmp(sql, "SELECT", 6) != 0) throw;
      reconnect();
      return run(sql, values);
    }
  }

  void script(const std::string& sql) override {
    // PQexec takes several statements in one string, which a prepared statement cannot.
    PGresult* result = PQexec(conn_, sql.c_str());
    check(result, "script");
    PQclear(result);
  }

  int changes() override { return changes_; }
  int64_t lastInsertId() override {
    throw std::logic_error("PostgreSQL gives new ids with RETURNING id");
  }
  bool healthy() const override { return PQstatus(conn_) == CONNECTION_OK; }

  bool alive(bool roundTrip) override {
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    pollfd ready{PQsocket(conn_), POLLIN, 0};
    if (::poll(&ready, 1, 0) > 0 && (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK)) {
      return false;
    }
    if (!roundTrip) return true;
    PGresult* result = PQexec(conn_, "");
    const bool answered = result && PQresultStatus(result) == PGRES_EMPTY_QUERY;
    PQclear(result);
    return answered && PQstatus(conn_) == CONNECTION_OK;
  }

  void reconnect() override {
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) {
      throw Unavailable(Unavailable::Unreachable,
                        "cannot connect to PostgreSQL: " + trimmed(PQerrorMessage(conn_)));
    }
    names_.clear();
    unnamedText_.clear();
    inTransaction_ = false;
    setUp();
  }

  bool unnamedStatements() const override { return unnamed_; }
  int socket() const override { return PQsocket(conn_); }

  std::vector<std::pair<std::string, std::string>> notifications() override {
    if (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK) {
      throw ConnectionLost(trimmed(PQerrorMessage(conn_)));
    }
    std::vector<std::pair<std::string, std::string>> out;
    while (PGnotify* notice = PQnotifies(conn_)) {
      out.emplace_back(notice->relname, notice->extra);
      PQfreemem(notice);
    }
    return out;
  }

 protected:
  void begin(Isolation isolation) override {
    std::string sql = isolation == Isolation::Serializable ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                                                           : "BEGIN ISOLATION LEVEL READ COMMITTED";
    // Behind a pooler a connection's settings would stay with whichever server connection took
    // them: each transaction sets its own time-outs instead, in the same round trip.
    if (unnamed_) sql += "; " + timeouts("SET LOCAL");
    script(sql);
    inTransaction_ = true;
  }
  void commit() override {
    inTransaction_ = false;
    script("COMMIT");
  }
  void rollback() override {
    inTransaction_ = false;
    script("ROLLBACK");
  }

 private:
  // PostgreSQL listens on another port than the one connected to: a pooler (or a forwarded
  // port) stands between, and a statement prepared now may not be there for the next one.
  bool behindSomething() {
    PGresult* result = PQexec(conn_, "SELECT current_setting('port')");
    check(result, "port");
    const std::string theirs = PQntuples(result) == 1 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    const char* port = PQport(conn_);
    const std::string ours = port && *port ? port : "5432";  // libpq's default
    return theirs != ours;
  }

  void setUp() {
    if (!unnamed_) script(timeouts("SET"));
  }

  std::string timeouts(const char* set) const {
    return std::string(set) +
           " statement_timeout = " + std::to_string(options_.statementTimeoutMs) + "; " + set +
           " lock_timeout = " + std::to_string(options_.lockTimeoutMs);
  }

  Statement run(const char* sql, const std::vector<Value>& values) {
    const size_t n = values.size();
    std::vector<const char*> data(n);
    std::vector<int> lengths(n), formats(n);
    std::vector<std::array<char, 24>> digits(n);
    for (size_t i = 0; i < n; ++i) {
      const auto& value = values[i];
      if (auto* number = std::get_if<int64_t>(&value)) {
        auto end = std::to_chars(digits[i].data(), digits[i].data() + 23, *number).ptr;
        *end = '\0';
        data[i] = digits[i].data();
      } else if (auto* s = std::get_if<std::string>(&value)) {
        // Exactly these bytes: a text with a NUL in it is refused by PostgreSQL, not cut short.
        data[i] = s->data();
        lengths[i] = static_cast<int>(s->size());
        formats[i] = 1;
      } else if (auto* blob = std::get_if<Blob>(&value)) {
        data[i] = blob->bytes.data();
        lengths[i] = static_cast<int>(blob->bytes.size());
        formats[i] = 1;
      }
    }
    PGresult* result = nullptr;
    if (unnamed_) {
      const auto& [text, types] = unnamedText(sql, values);
      result = PQexecParams(conn_, text.c_str(), static_cast<int>(n), types.data(), data.data(),
                            lengths.data(), formats.data(), 1);
    } else {
      const std::string& name = prepared(sql, values);
      result = PQexecPrepared(conn_, name.c_str(), static_cast<int>(n), data.data(), lengths.data(),
                              formats.data(), 1);
    }
    check(result, sql);
    changes_ = std::atoi(PQcmdTuples(result));
    return Statement(new PostgresRows(result));
  }

  // The parameters take their types from the values of a statement's first use.
  static std::vector<Oid> typesOf(const std::vector<Value>& values, int count) {
    std::vector<Oid> types(std::max<size_t>(values.size(), size_t(count)), 0);
    for (size_t i = 0; i < values.size(); ++i) {
      const auto& value = values[i];
      types[i] = std::holds_alternative<int64_t>(value)       ? kInt8
                 : std::holds_alternative<std::string>(value) ? kText
                 : std::holds_alternative<Blob>(value)        ? kBytea
                                                              : 0;
    }
    return types;
  }

  // The name of the statement prepared for `sql` on this connection.
  const std::string& prepared(const char* sql, const std::vector<Value>& values) {
    auto it = names_.find(sql);
    if (it != names_.end()) return it->second;
    int count = 0;
    const std::string text = numberedParameters(sql, count);
    const auto types = typesOf(values, count);
    std::string name = "q" + std::to_string(names_.size() + 1);
    PGresult* result =
        PQprepare(conn_, name.c_str(), text.c_str(), static_cast<int>(types.size()), types.data());
    check(result, sql);
    PQclear(result);
    return names_.emplace(sql, std::move(name)).first->second;
  }

  // An unnamed statement's text in PostgreSQL's numbering, and its parameters' types.
  const std::pair<std::string, std::vector<Oid>>& unnamedText(const char* sql,
                                                              const std::vector<Value>& values) {
    auto it = unnamedText_.find(sql);
    if (it != unnamedText_.end()) return it->second;
    int count = 0;
    std::string text = numberedParameters(sql, count);
    return unnamedText_.emplace(sql, std::pair{std::move(text), typesOf(values, count)})
        .first->second;
  }

  // Throws for a failed result (Conflict for a lost race), which it frees.
  void check(PGresult* result, const char* what) {
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) {
      return;
    }
    fail(result, what);
  }

  [[noreturn]] void fail(PGresult* result, const char* what) {
    const std::string message =
        trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    const std::string state = stateOf(result);
    const bool conflict = result && isConflict(result);
    PQclear(result);
    if (conflict) throw Conflict(message);
    // A connection that broke, or one PostgreSQL ended (a restart, a shutdown, an operator).
    if (PQstatus(conn_) != CONNECTION_OK || state.starts_with("08") || state.starts_with("57P")) {
      inTransaction_ = false;
      throw ConnectionLost(message);
    }
    if (state == "57014") {
      throw Unavailable(Unavailable::Timeout, "statement time-out (" +
                                                  std::to_string(options_.statementTimeoutMs) +
                                                  " ms): " + message);
    }
    if (state == "55P03") {
      throw Unavailable(
          Unavailable::Timeout,
          "lock time-out (" + std::to_string(options_.lockTimeoutMs) + " ms): " + message);
    }
    if (state == "53300" || state == "53200") throw Unavailable(Unavailable::Busy, message);
    throw std::runtime_error(std::string("sql: ") + message + " in: " + what);
  }

  PostgresOptions options_;
  PGconn* conn_ = nullptr;
  bool unnamed_ = false;
  bool inTransaction_ = false;
  std::unordered_map<const char*, std::string> names_;
  std::unordered_map<const char*, std::pair<std::string, std::vector<Oid>>> unnamedText_;
  int changes_ = 0;
};
}  // namespace

void checkPostgresUrl(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (options) return PQconninfoFree(options);
  std::string message = error ? trimmed(error) : "out of memory";
  PQfreemem(error);
  throw std::runtime_error("not a PostgreSQL address libpq can read: " + message);
}

std::unique_ptr<Connection> openPostgres(const std::string& url, const PostgresOptions& options,
                                         std::optional<bool> unnamed) {
  return std::make_unique<PostgresConnection>(url, options, unnamed);
}

}  // namespace quillora::server
