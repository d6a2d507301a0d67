#pragma once
// The rows of an open query, fetched ahead on a thread of their own. While the calling thread
// renders and writes the rows of one batch, the fetch thread copies the next rows off the wire
// into another, so the time the server spends sending overlaps the time spent writing. Batches
// are bounded and reused: memory stays flat whatever the size of the result.
//
// The calling thread sees the rows as it sees the query's: Eof(), Next() and Field(i), with the
// same field descriptions. An error of the fetch (a lost connection) is raised by Next() on the
// calling thread after the rows fetched before it. Destroying the reader stops the fetch, so a
// failed write ends it at once; the query is then the caller's again (to Close()).

#include "platform/mysql/MyField.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kesto {

class TMyQuery;

class TMyPrefetchedRows {
  public:
    // The query stands on its first row (or Eof()). Rows are fetched ahead from here on; the
    // query must not be touched until the reader is destroyed.
    explicit TMyPrefetchedRows(TMyQuery& query, size_t batchBytes = kDefaultBatchBytes);
    ~TMyPrefetchedRows();
    TMyPrefetchedRows(const TMyPrefetchedRows&) = delete;
    TMyPrefetchedRows& operator=(const TMyPrefetchedRows&) = delete;

    bool Eof() const { return eof_; }
    void Next();
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const TMyField& Field(int index) const { return fields_[static_cast<size_t>(index)]; }

    // Enough rows per batch that handing one over costs nothing beside rendering it, few enough
    // that three batches stay small.
    static constexpr size_t kDefaultBatchBytes = 128 * 1024;

  private:
    struct TBatch {
        std::vector<char> bytes; // the rows' values, one after another, in bytes[0, used)
        size_t used = 0;
        size_t rows = 0;
        bool last = false;        // no rows follow this batch
        std::exception_ptr error; // the fetch failed after this batch's rows
    };

    void FetchAhead();
    void FillBatch(TBatch& batch);
    void CaptureRow(TBatch& batch);
    static char* Room(TBatch& batch, size_t n);
    void LoadRow();
    bool TakeFilledBatch();
    bool EndOfBatch();
    void Stop();

    TMyQuery& query_;
    const size_t batchBytes_;
    std::vector<TMyField> fields_; // descriptions of the query's fields, values of the current row

    // Handed between the threads under mutex_: empty batches to the fetch, filled ones back.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TBatch*> free_;
    std::vector<TBatch*> filled_;    // in fetch order: taken from the front
    std::atomic<bool> stop_ = false; // read by the fetch between rows
    TBatch batches_[8];

    // The calling thread's position.
    TBatch* current_ = nullptr;
    size_t rowsLeft_ = 0;
    const char* cursor_ = nullptr;
    bool eof_ = false;

    std::thread fetcher_;
};

} // namespace kesto
