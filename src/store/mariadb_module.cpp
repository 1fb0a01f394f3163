// The MariaDB module: Connector/C is linked here rather than into the
// program, and handed out as one table.
#include "store/mariadb_api.h"

extern "C" __attribute__((visibility("default"))) const lirova::MariadbApi* lirova_mariadb_api() {
  static const lirova::MariadbApi table{
      .init = &mysql_init,
      .optionsv = &mysql_optionsv,
      .real_connect = &mysql_real_connect,
      .close = &mysql_close,
      .stmt_init = &mysql_stmt_init,
      .stmt_prepare = &mysql_stmt_prepare,
      .stmt_param_count = &mysql_stmt_param_count,
      .stmt_bind_param = &mysql_stmt_bind_param,
      .stmt_execute = &mysql_stmt_execute,
      .stmt_affected_rows = &mysql_stmt_affected_rows,
      .stmt_close = &mysql_stmt_close,
      .error_number = &mysql_errno,
      .error_text = &mysql_error,
      .stmt_error_number = &mysql_stmt_errno,
      .stmt_error_text = &mysql_stmt_error,
  };
  return &table;
}
