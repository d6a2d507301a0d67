-- Rows and names that a dump must give back unchanged: one table for each trap.
-- Loaded into an empty database by the round-trip tests; plain SQL for the stock client.
SET NAMES utf8mb4;

-- INVISIBLE columns: SELECT * leaves them out.
CREATE TABLE invisible_cols (id INT PRIMARY KEY, hidden VARCHAR(20) INVISIBLE, note VARCHAR(20));
INSERT INTO invisible_cols (id, hidden, note) VALUES (1, 'hidden1', 'a'), (2, NULL, 'b'), (3, 'hidden3', NULL);

-- Generated columns: the server computes them and refuses values for them in strict mode.
CREATE TABLE generated_cols (
  id INT PRIMARY KEY,
  price DECIMAL(8,2),
  qty INT,
  total DECIMAL(10,2) AS (price * qty) VIRTUAL,
  label VARCHAR(30) AS (CONCAT('#', id, ' x', qty)) STORED,
  KEY (label)
);
INSERT INTO generated_cols (id, price, qty) VALUES (1, 2.50, 4), (2, 10.00, 3);

-- System versioning: history rows, with implicit and with named row start and row end.
CREATE TABLE versioned (id INT PRIMARY KEY, state VARCHAR(10)) WITH SYSTEM VERSIONING;
INSERT INTO versioned VALUES (1, 'new'), (2, 'new');
UPDATE versioned SET state = 'paid' WHERE id = 1;
DELETE FROM versioned WHERE id = 2;
CREATE TABLE versioned_period (
  id INT PRIMARY KEY,
  state VARCHAR(10),
  valid_from TIMESTAMP(6) GENERATED ALWAYS AS ROW START,
  valid_to TIMESTAMP(6) GENERATED ALWAYS AS ROW END,
  PERIOD FOR SYSTEM_TIME (valid_from, valid_to)
) WITH SYSTEM VERSIONING;
INSERT INTO versioned_period (id, state) VALUES (1, 'draft');
UPDATE versioned_period SET state = 'final' WHERE id = 1;

-- TIMESTAMP: stored as instants, shown in the session's zone.
CREATE TABLE moments (
  id INT PRIMARY KEY,
  at TIMESTAMP(6) NULL DEFAULT NULL,
  stamped TIMESTAMP NOT NULL DEFAULT '2021-06-01 12:00:00'
);
SET @zone_before_moments = @@time_zone;
SET time_zone = '+05:30';
INSERT INTO moments VALUES (1, '2024-03-31 01:30:00.250000', '2021-10-31 02:30:00'), (2, NULL, DEFAULT);
SET time_zone = @zone_before_moments;

-- Four-byte characters: the stock client's default utf8mb3 turns them into "?".
CREATE TABLE emoji (id INT PRIMARY KEY, txt VARCHAR(40) CHARACTER SET utf8mb4);
INSERT INTO emoji VALUES (1, '😀 smile'), (2, 'mixed 中文 🎉 text'), (3, '𝄞');

-- _bin collations and JSON are text, not binary values (--hex-blob must leave them as text).
CREATE TABLE latin1_bin (
  id INT PRIMARY KEY,
  city VARCHAR(20) CHARACTER SET latin1 COLLATE latin1_bin,
  code CHAR(4) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin,
  doc JSON,
  raw VARBINARY(8)
);
INSERT INTO latin1_bin VALUES (1, 'Köln', 'Ünï', '{"city": "Köln"}', X'00FF27');

-- euckr text and binary bytes that follow a double-byte lead byte.
CREATE TABLE euckr_bytes (id INT PRIMARY KEY, txt VARCHAR(20) CHARACTER SET euckr, raw BLOB);
INSERT INTO euckr_bytes VALUES (1, '한국어', X'8127815C8100810A815A'), (2, 'plain', X'B0A1FE');

-- A table whose name holds a dot.
CREATE TABLE `a.b` (id INT PRIMARY KEY, v VARCHAR(10));
INSERT INTO `a.b` VALUES (1, 'dot');

-- Triggers of t_1 and tx1: the pattern t_1 also matches tx1.
CREATE TABLE t_1 (n INT);
CREATE TABLE tx1 (n INT);
CREATE TABLE trigger_log (msg VARCHAR(40));
CREATE TRIGGER t_1_ai AFTER INSERT ON t_1 FOR EACH ROW INSERT INTO trigger_log VALUES (CONCAT('t_1 ', NEW.n));
CREATE TRIGGER tx1_ai AFTER INSERT ON tx1 FOR EACH ROW INSERT INTO trigger_log VALUES (CONCAT('tx1 ', NEW.n));
INSERT INTO t_1 VALUES (1);
INSERT INTO tx1 VALUES (2);
