#include "dump/RowCounter.h"

#include "dump/RowStatements.h"
#include "platform/mysql/MyConnection.h"

#include <vector>

namespace kesto {

TRowCounter::~TRowCounter() {
    if (thread_.joinable() && !Ready()) KillCount();
    Join();
}

void TRowCounter::KillCount() noexcept {
    if (sessionId_.empty()) return;
    try {
        TMyConnection killer;
        killer.CopySettings(like_);
        killer.Open();
        killer.ExecuteDirect("KILL QUERY " + sessionId_);
    } catch (const std::exception&) {
        // Then the count runs to its end.
    }
}

void TRowCounter::Join() {
    if (thread_.joinable()) thread_.join();
}

bool TRowCounter::Start(const std::string& database, const std::string& sql) {
    Join();
    if (unavailable_) return false;
    if (!session_) {
        try {
            auto session = std::make_unique<TMyConnection>();
            session->CopySettings(like_);
            session->Open();
            // The rows are read in UTC: a row filter on a TIMESTAMP counts the same rows here.
            session->ExecuteDirect("SET time_zone = '+00:00', lock_wait_timeout = " +
                                   std::to_string(kLockWaitSeconds));
            const std::vector<std::string> id = session->FirstColumn("SELECT CONNECTION_ID()");
            sessionId_ = id.empty() || id.front().find_first_not_of("0123456789") != std::string::npos
                             ? std::string()
                             : id.front();
            session_ = std::move(session);
        } catch (const std::exception&) {
            unavailable_ = true;
            return false;
        }
    }
    ready_.store(false, std::memory_order_release);
    count_.reset();
    thread_ = std::thread([this, database, sql] { Count(database, sql); });
    return true;
}

void TRowCounter::Count(const std::string& database, const std::string& sql) {
    try {
        if (session_->Database() != database) session_->SetDatabase(database);
        const std::vector<std::string> values = session_->FirstColumn(sql);
        if (!values.empty() && !values.front().empty()) count_ = std::stoll(values.front());
    } catch (const std::exception&) {
        count_.reset(); // the progress follows the rows read instead
    }
    ready_.store(true, std::memory_order_release);
}

std::optional<int64_t> TRowCounter::Wait() {
    Join();
    return count_;
}

void TRowProgress::Row(int64_t n) {
    if (!report_) return;
    begun_ = n;
    if (!known_ && counter_ && counter_->Ready()) Settle(counter_->Wait());
    if (known_) ReportUpTo(n);
}

void TRowProgress::Finish() {
    if (!report_) return;
    if (!known_ && counter_) Settle(counter_->Wait());
    if (!known_) {
        // No count to measure by: the rows read are the whole.
        count_ = begun_;
        known_ = true;
    }
    ReportUpTo(begun_);
}

void TRowProgress::Settle(std::optional<int64_t> count) {
    counter_ = nullptr;
    // A count of none while rows arrive (they came in after it) measures nothing either.
    if (!count || *count <= 0) return;
    count_ = *count;
    known_ = true;
}

void TRowProgress::ReportUpTo(int64_t n) {
    while (reported_ < n)
        report_(RowPercent(++reported_, count_));
}

} // namespace kesto
