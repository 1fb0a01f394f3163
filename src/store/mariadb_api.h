// MariaDB Connector/C's functions, as the MariaDB module (mariadb_module.cpp)
// hands them out. The module links the connector and is opened with the first
// connection rather than at start-up: most sessions never send feedback. The
// connector's header supplies the types.
#pragma once

#include <mysql.h>

namespace lirova {

struct MariadbApi {
  MYSQL* (*init)(MYSQL*);
  int (*optionsv)(MYSQL*, mysql_option, ...);
  MYSQL* (*real_connect)(MYSQL*, const char*, const char*, const char*, const char*, unsigned int, const char*,
                         unsigned long);
  void (*close)(MYSQL*);
  MYSQL_STMT* (*stmt_init)(MYSQL*);
  int (*stmt_prepare)(MYSQL_STMT*, const char*, unsigned long);
  unsigned long (*stmt_param_count)(MYSQL_STMT*);
  my_bool (*stmt_bind_param)(MYSQL_STMT*, MYSQL_BIND*);
  int (*stmt_execute)(MYSQL_STMT*);
  unsigned long long (*stmt_affected_rows)(MYSQL_STMT*);
  my_bool (*stmt_close)(MYSQL_STMT*);
  unsigned int (*error_number)(MYSQL*);
  const char* (*error_text)(MYSQL*);
  unsigned int (*stmt_error_number)(MYSQL_STMT*);
  const char* (*stmt_error_text)(MYSQL_STMT*);
};

inline constexpr const char* kMariadbModule = "lirova_mariadb";
inline constexpr const char* kMariadbEntry = "lirova_mariadb_api";
using MariadbEntry = const MariadbApi* (*)();

}  // namespace lirova
