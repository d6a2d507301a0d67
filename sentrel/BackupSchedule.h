#pragma once
// When the daily backup is due. A backup starts on the first clock check at or after the set
// time of a day, so a check that comes late (a busy machine, a suspended laptop, a message box
// open) still backs up that day; once started, the next one is due at the set time's next
// occurrence. A time changed in the box applies from then on: a time still ahead today is due
// today, one already past is due tomorrow.

#include "platform/DateTimeText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kesto {

class TBackupSchedule {
  public:
    // Whether a backup is due at `now` for the backup time as the box shows it. A text that is
    // no time is never due.
    bool Due(std::string_view timeText, const TDateTime& now);
    // A due backup has started (whatever its outcome): the next is due at the next occurrence
    // of the set time after now.
    void Started(const TDateTime& now);

  private:
    std::optional<std::string> timeText_;
    std::optional<TTimeOfDay> time_;
    std::optional<int64_t> due_; // seconds on the local wall clock
};

} // namespace kesto
