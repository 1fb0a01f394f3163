-- The feedback table. The application only ever inserts (name, text); the
-- other columns are filled by the server.
CREATE TABLE IF NOT EXISTS uqur (
  id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  name MEDIUMTEXT NOT NULL,
  text MEDIUMTEXT NOT NULL,
  created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id)
) ENGINE = InnoDB DEFAULT CHARACTER SET = utf8mb4 COLLATE = utf8mb4_unicode_ci;
