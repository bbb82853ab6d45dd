// A private PostgreSQL server for the tests: a fresh cluster in a temporary folder (initdb,
// password logins only), listening on a free loopback port and its own socket folder,
// stopped and removed when the object goes. As root the server runs as the unprivileged
// "postgres" user, since initdb refuses root.
#pragma once
#include <string>

#include "testing/tools.h"

namespace paxtest {

class PrivatePostgres {
 public:
  PrivatePostgres();
  ~PrivatePostgres();
  PrivatePostgres(const PrivatePostgres&) = delete;
  PrivatePostgres& operator=(const PrivatePostgres&) = delete;

  bool running() const { return running_; }
  const std::string& error() const { return error_; }  // why it did not start
  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // The ODBC connect string of the PostgreSQL ANSI driver for database "postgres", without
  // the UID and PWD items.
  std::string OdbcConnect() const;
  // Runs sql with psql -X -A -t -q (unaligned, tuples only, "|" between columns) in the given
  // client encoding; the password goes through the environment, never the command line.
  ToolResult Psql(const std::string& sql, const std::string& client_encoding = "UTF8") const;

 private:
  std::string dir_, bin_, user_ = "paxtest", password_, error_;
  int port_ = 0;
  bool running_ = false;
  bool as_postgres_ = false;
  ToolResult Run(const std::string& tool, const std::vector<std::string>& args) const;
};

}  // namespace paxtest
