#pragma once
// The session time zone at '+00:00' for as long as an object lives. TIMESTAMP values (and the
// TIMESTAMP defaults in CREATE texts) are shown in the session's zone; written in UTC, with the
// script saying so, they restore as the same instants under any zone, also in the hour when
// daylight saving ends. The zone the session had is put back afterwards, also after a failure.

#include <string>

namespace kesto {

class TMyConnection;

class TUtcSession {
  public:
    explicit TUtcSession(TMyConnection& connection);
    ~TUtcSession();
    TUtcSession(const TUtcSession&) = delete;
    TUtcSession& operator=(const TUtcSession&) = delete;

  private:
    TMyConnection& connection_;
    std::string savedZone_;
};

// The script lines that do the same on restore: save the zone, set UTC; put the zone back.
inline constexpr const char* kSaveTimeZoneLine = "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */;";
inline constexpr const char* kUtcTimeZoneLine = "/*!40103 SET TIME_ZONE='+00:00' */;";
inline constexpr const char* kRestoreTimeZoneLine = "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;";

} // namespace kesto
