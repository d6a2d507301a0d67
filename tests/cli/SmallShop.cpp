/*
 * Makes the named database fresh and fills it by sending one SQL script through the test server's
 * client under utf8mb4, then returns the same name so a caller can use it directly.
 */
#include "tests/cli/SmallShop.h"

#include "tests/support/TestServer.h"

namespace kesto::test {
namespace {

constexpr const char* kShop = R"sql(
CREATE TABLE items (
  id INT NOT NULL PRIMARY KEY,
  name VARCHAR(40) NOT NULL,
  price DECIMAL(12,4),
  ratio DOUBLE,
  born DATETIME(3),
  note TEXT,
  pic BLOB,
  qty INT
) DEFAULT CHARSET=utf8mb4;
INSERT INTO items VALUES
  (1, 'O''Brien', 12.5, 0.1 + 0.2, '2024-03-05 09:05:00.125', 'line one\nline two; "quoted"', X'00FF0A27', NULL),
  (2, 'a\\b', -0.0001, 1e300, '0001-01-01 00:00:00.000', '茶杯 tea cup', X'', 7),
  (3, '王小明', NULL, NULL, NULL, NULL, NULL, -2147483648);
CREATE TABLE `order lines` (id INT NOT NULL PRIMARY KEY, item_id INT NOT NULL);
INSERT INTO `order lines` VALUES (1, 1), (2, 3);
CREATE VIEW item_names AS SELECT id, name FROM items;
)sql";

} // namespace

std::string CreateSmallShop(const std::string& name) {
    const TestServer& server = TestServer::Get();
    server.FreshDatabase(name);
    // Made as kesto's scripts restore it: under utf8mb4, which views record as their client set.
    server.Client(kShop, name, "--default-character-set=utf8mb4");
    return name;
}

} // namespace kesto::test
