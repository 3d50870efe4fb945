-- The service database as delivered: tables and the rows the program relies
-- on. The program never creates tables or rows; `corvanta --init-db` runs this
-- once for a new installation and then adds the administrator. Later changes
-- are steps in store/migrations.cpp, applied by --init-db and at every start.
PRAGMA journal_mode=WAL;

CREATE TABLE number (
  id  INTEGER PRIMARY KEY,
  num INTEGER NOT NULL DEFAULT 0
);
INSERT INTO number(id, num) VALUES (1, 0);

CREATE TABLE tab_mode (
  id   INTEGER PRIMARY KEY,
  mode INTEGER NOT NULL DEFAULT 1
);
INSERT INTO tab_mode(id, mode) VALUES (1, 1);

CREATE TABLE printer (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  number      INTEGER NOT NULL,
  width       INTEGER NOT NULL,
  height      INTEGER NOT NULL,
  img         TEXT NOT NULL,
  status      INTEGER NOT NULL DEFAULT 0,
  create_time TEXT NOT NULL DEFAULT (datetime('now')),
  update_time TEXT
);
CREATE INDEX printer_create_time ON printer(create_time);

CREATE TABLE users (
  name        TEXT PRIMARY KEY,
  pwd         TEXT NOT NULL,
  update_time TEXT
);

CREATE TABLE tab_config (
  lang INTEGER NOT NULL DEFAULT 0
);
INSERT INTO tab_config(lang) VALUES (0);
