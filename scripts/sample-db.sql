-- A small shop database for the demo and for hand testing.
DROP DATABASE IF EXISTS corvan;
CREATE DATABASE corvan CHARACTER SET utf8mb4;
USE corvan;

CREATE TABLE customers (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  name VARCHAR(60) NOT NULL,
  city VARCHAR(40),
  joined DATE,
  balance DECIMAL(12,2) NOT NULL DEFAULT 0
) ENGINE=InnoDB;

CREATE TABLE products (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  title VARCHAR(80) NOT NULL,
  price DOUBLE NOT NULL,
  weight FLOAT,
  photo BLOB
) ENGINE=InnoDB;

CREATE TABLE orders (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  customer_id INT NOT NULL,
  product_id INT NOT NULL,
  quantity SMALLINT NOT NULL,
  placed DATETIME(3) NOT NULL,
  note TEXT,
  KEY (customer_id), KEY (product_id)
) ENGINE=InnoDB;

INSERT INTO customers (name, city, joined, balance) VALUES
  ('王小明', '北京', '2021-03-04', 120.50),
  ('O''Brien', 'Dublin', '2020-01-31', 0),
  ('Anna Weiß', 'Köln', NULL, 99999.99),
  ('李华', '上海', '2023-11-30', -5.25);

INSERT INTO products (title, price, weight, photo) VALUES
  ('茶杯 tea cup', 12.5, 0.25, X'89504E470D0A1A0A00'),
  ('Notebook "A5"', 3.3, 0.1, NULL),
  ('Back\\slash pen', 0.1 + 0.2, 16777216, '');

INSERT INTO orders (customer_id, product_id, quantity, placed, note) VALUES
  (1, 1, 2, '2024-03-05 09:05:00.125', '请在周末送达'),
  (2, 2, 10, '2024-03-06 17:45:30.000', 'line one\nline two; with a semicolon'),
  (3, 3, 1, '2024-03-07 08:00:00.999', NULL);

CREATE VIEW order_totals AS
  SELECT c.name AS customer, SUM(o.quantity * p.price) AS total
  FROM orders o JOIN customers c ON c.id = o.customer_id JOIN products p ON p.id = o.product_id
  GROUP BY c.name;
