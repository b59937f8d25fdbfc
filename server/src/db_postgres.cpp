// PostgreSQL through libpq: each connection prepares a statement the first time it runs it, and
// sends every value as a parameter (numbers as text, text and bytes as they are), asking for
// the rows in binary, so that no number is printed and parsed again on the way back.
#include <libpq-fe.h>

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

class PostgresConnection final : public Connection {
 public:
  explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      // Copied before PQfinish, which frees the buffer that PQerrorMessage points into.
      std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      // The URL may hold a password: only libpq's message is shown.
      throw std::runtime_error("cannot connect to PostgreSQL: " + message);
    }
    // "relation already exists, skipping" and the like are not worth a line on stderr.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    if (PQsetClientEncoding(conn_, "UTF8") != 0) fail(nullptr, "client encoding");
  }

  ~PostgresConnection() override { PQfinish(conn_); }

  Engine engine() const override { return Engine::Postgres; }

  Statement query(const char* sql, const std::vector<Value>& values) override {
    const std::string& name = prepared(sql, values);
    const size_t n = values.size();
    // These arrays hold pointers into values and digits, so both must stay unmoved until
    // PQexecPrepared returns. An entry left null is sent as SQL NULL, which is how a nullptr value
    // gets through.
    std::vector<const char*> data(n);
    std::vector<int> lengths(n), formats(n);
    // The longest int64_t, -9223372036854775808, takes 20 characters, so 24 leaves room for the
    // closing NUL that text format needs.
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
        // Format 1 is binary, for which libpq uses the given length; the numbers keep format 0,
        // where it reads up to the NUL and ignores the length.
        formats[i] = 1;
      } else if (auto* blob = std::get_if<Blob>(&value)) {
        data[i] = blob->bytes.data();
        lengths[i] = static_cast<int>(blob->bytes.size());
        formats[i] = 1;
      }
    }
    // The last argument, 1, asks for binary results, which PostgresRows relies on when it decodes
    // numbers.
    PGresult* result = PQexecPrepared(conn_, name.c_str(), static_cast<int>(n), data.data(),
                                      lengths.data(), formats.data(), 1);
    check(result, sql);
    // PQcmdTuples gives an empty string for commands without a row count, and atoi turns that into
    // 0.
    changes_ = std::atoi(PQcmdTuples(result));
    return Statement(new PostgresRows(result));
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

 protected:
  void begin(Isolation isolation) override {
    script(isolation == Isolation::Serializable ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                                                : "BEGIN ISOLATION LEVEL READ COMMITTED");
  }
  void commit() override { script("COMMIT"); }
  void rollback() override { script("ROLLBACK"); }

 private:
  // The name of the statement prepared for `sql` on this connection; the parameters take
  // their types from the values of its first use.
  const std::string& prepared(const char* sql, const std::vector<Value>& values) {
    // The key is the pointer, not the text: reusing one buffer for different SQL would run the
    // statement first prepared from it.
    auto it = names_.find(sql);
    if (it != names_.end()) return it->second;
    int count = 0;
    const std::string text = numberedParameters(sql, count);
    std::vector<Oid> types(std::max<size_t>(values.size(), size_t(count)), 0);
    for (size_t i = 0; i < values.size(); ++i) {
      const auto& value = values[i];
      // Type 0 leaves the choice to the server, as a null value says nothing about its column.
      types[i] = std::holds_alternative<int64_t>(value)       ? kInt8
                 : std::holds_alternative<std::string>(value) ? kText
                 : std::holds_alternative<Blob>(value)        ? kBytea
                                                              : 0;
    }
    std::string name = "q" + std::to_string(names_.size() + 1);
    PGresult* result =
        PQprepare(conn_, name.c_str(), text.c_str(), static_cast<int>(types.size()), types.data());
    check(result, sql);
    PQclear(result);
    // The name is stored only once the prepare has succeeded, so a failed statement is prepared
    // afresh next time. The returned reference stays valid as the map grows, since rehashing an
    // unordered_map does not move its elements.
    return names_.emplace(sql, std::move(name)).first->second;
  }

  // Throws for a failed result (Conflict for a lost race), which it frees.
  void check(PGresult* result, const char* what) {
    // libpq returns a null result when it is out of memory or could not send the command, so null
    // counts as a failure.
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    fail(result, what);
  }

  [[noreturn]] void fail(PGresult* result, const char* what) {
    std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    // Both the message and the SQLSTATE are read before PQclear, which frees them. The Conflict
    // type is what makes transaction() run the work again; a runtime_error goes straight to its
    // caller.
    const bool conflict = result && isConflict(result);
    PQclear(result);
    if (conflict) throw Conflict(message);
    throw std::runtime_error(std::string("sql: ") + message + " in: " + what);
  }

  PGconn* conn_;
  std::unordered_map<const char*, std::string> names_;
  int changes_ = 0;
};
}  // namespace

std::unique_ptr<Connection> openPostgres(const std::string& url) {
  return std::make_unique<PostgresConnection>(url);
}

}  // namespace quillora::server
