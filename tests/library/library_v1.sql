-- A library as Lirova's first library schema (version 1) left it, dumped
-- with sqlite3 .dump, which leaves out the version: it is set at the end.
PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE lists(
  list_id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL DEFAULT 0,
  next_item_id INTEGER NOT NULL DEFAULT 1
);
INSERT INTO lists VALUES(1,'favourites','我喜欢',0,3);
INSERT INTO lists VALUES(2,'user','夜里听',1765900000000,4);
CREATE TABLE list_items(
  list_id INTEGER NOT NULL REFERENCES lists(list_id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  item_id INTEGER NOT NULL,
  service TEXT NOT NULL,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  singer TEXT NOT NULL,
  lyrics TEXT NOT NULL,
  added_at INTEGER NOT NULL,
  PRIMARY KEY(list_id, position)
) WITHOUT ROWID;
INSERT INTO list_items VALUES(1,0,1,'netease','http://m.example/fav1.mp3','Fav One','Singer A','',1765900000001);
INSERT INTO list_items VALUES(1,1,2,'kugou','https://m.example/fav2.mp3','喜欢的歌','歌手乙','',1765900000002);
INSERT INTO list_items VALUES(2,0,1,'qq','http://m.example/qingtian.mp3','晴天','周杰伦','[00:01.00]故事的小黄花',1765900000003);
INSERT INTO list_items VALUES(2,1,3,'kuwo','http://m.example/2.mp3','Second','Singer B','',1765900000004);
INSERT INTO list_items VALUES(2,2,2,'baidu','http://m.example/3.mp3','Third','Singer C','',1765900000005);
CREATE TABLE history(
  entry_id INTEGER PRIMARY KEY,
  seq INTEGER NOT NULL,
  played_at INTEGER NOT NULL,
  service TEXT NOT NULL,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  singer TEXT NOT NULL,
  lyrics TEXT NOT NULL
);
INSERT INTO history VALUES(1,0,1765900001000,'qq','http://m.example/qingtian.mp3','晴天','周杰伦','');
INSERT INTO history VALUES(2,1,1765900002000,'kuwo','http://m.example/2.mp3','Second','Singer B','');
CREATE INDEX history_by_seq ON history(seq);
COMMIT;
PRAGMA user_version=1;
