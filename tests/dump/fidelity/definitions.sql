-- Definitions and accounts a dump must carry over unchanged. Loaded by the stock client into an
-- empty database; the accounts are server-wide, named for this fixture alone and dropped first.

CREATE TABLE def_notes (id INT PRIMARY KEY, note VARCHAR(20)) CHARSET utf8mb4;
INSERT INTO def_notes VALUES (1, 'first'), (2, 'second');

-- A sequence that has handed out values: a restore must not hand them out again.
CREATE SEQUENCE def_ticket START WITH 100 INCREMENT BY 5 CACHE 0;
SELECT NEXTVAL(def_ticket), NEXTVAL(def_ticket), NEXTVAL(def_ticket);

-- Views that read views listed after them (in name order).
CREATE VIEW z_base AS SELECT id, CONCAT(note, '
') AS note FROM def_notes;
CREATE VIEW m_middle AS SELECT id, note FROM z_base;
CREATE VIEW a_reader AS SELECT id, note FROM m_middle WHERE id > 0;

DELIMITER ;;
-- A line break inside a string literal belongs to the value.
CREATE FUNCTION f_line_break() RETURNS VARCHAR(10) CHARSET utf8mb4
RETURN 'x
y';;

-- Four bytes per character: only a utf8mb4 client can write it.
CREATE FUNCTION f_emoji() RETURNS VARCHAR(10) CHARSET utf8mb4 RETURN '😀';;
DELIMITER ;

-- A routine keeps the collation its database had when it was made.
ALTER DATABASE COLLATE utf8mb4_bin;
CREATE FUNCTION f_database_collation() RETURNS VARCHAR(20) RETURN COLLATION(f_database_collation_text());
CREATE FUNCTION f_database_collation_text() RETURNS VARCHAR(5) RETURN 'x';
ALTER DATABASE COLLATE utf8mb4_general_ci;

SET @fixture_mode = @@sql_mode;
-- Under ANSI_QUOTES "a b" is a name; elsewhere this body does not even parse.
SET sql_mode = 'ANSI_QUOTES';
DELIMITER ;;
CREATE FUNCTION f_ansi() RETURNS INT
BEGIN
  DECLARE "a b" INT DEFAULT 41;
  RETURN "a b" + 1;
END;;
DELIMITER ;

-- Under NO_BACKSLASH_ESCAPES a backslash is a plain character.
SET sql_mode = 'NO_BACKSLASH_ESCAPES';
CREATE FUNCTION f_backslash() RETURNS VARCHAR(10) CHARSET utf8mb4 RETURN CONCAT('a\b', 'c\');
CREATE TRIGGER def_notes_mark BEFORE INSERT ON def_notes FOR EACH ROW SET NEW.note = CONCAT(NEW.note, '\t');

-- Strict: a value too long is an error, not a silent cut.
SET sql_mode = 'STRICT_ALL_TABLES';
DELIMITER ;;
CREATE PROCEDURE p_strict_insert()
BEGIN
  -- a comment that's got a quote in it
  INSERT INTO def_notes VALUES (3, 'this note is far too long for its column');
END;;
CREATE EVENT ev_tidy ON SCHEDULE EVERY 1 DAY STARTS '2031-01-01 00:00:00' DISABLE
DO DELETE FROM def_notes WHERE note = 'x
y';;
DELIMITER ;
SET sql_mode = @fixture_mode;

-- Accounts: one with a password, a role granted to it as its default role, and an account
-- whose host ends in a blank, which mysql.user shows trimmed and the server cannot name back.
DROP USER IF EXISTS 'kesto_fidelity_user'@'%', 'kesto_fidelity_blank'@'host ';
DROP ROLE IF EXISTS kesto_fidelity_role;
CREATE USER 'kesto_fidelity_user'@'%' IDENTIFIED BY 'fidelity-pw';
CREATE USER 'kesto_fidelity_blank'@'host ' IDENTIFIED BY 'blank-pw';
CREATE ROLE kesto_fidelity_role;
GRANT SELECT ON *.* TO kesto_fidelity_role;
GRANT kesto_fidelity_role TO 'kesto_fidelity_user'@'%';
SET DEFAULT ROLE kesto_fidelity_role FOR 'kesto_fidelity_user'@'%';
