/*
 * Copies each row of an open query into byte batches on a fetch thread and decodes them back into
 * copies of the query's fields on the calling thread. The constructor puts all eight batches in
 * free_ and starts FetchAhead, which takes a free batch, fills it through FillBatch and
 * CaptureRow, and queues it on filled_. On the calling side, TakeFilledBatch and EndOfBatch take
 * filled batches in fetch order and return spent ones to free_. mutex_ and changed_ guard both
 * lists, and stop_ ends the fetch between rows. LoadRow must read the fields in exactly the order
 * and form that CaptureRow wrote them.
 */
#include "platform/mysql/MyPrefetchedRows.h"

#include "platform/mysql/MyQuery.h"

#include <algorithm>
#include <cstring>

namespace kesto {
namespace {

// memcpy lets a value land at any byte offset of a batch, aligned or not.
template <typename T> void Put(char*& p, const T& value) {
    std::memcpy(p, &value, sizeof(T));
    p += sizeof(T);
}

template <typename T> void Get(const char*& p, T& value) {
    std::memcpy(&value, p, sizeof(T));
    p += sizeof(T);
}

} // namespace

TMyPrefetchedRows::TMyPrefetchedRows(TMyQuery& query, size_t batchBytes)
    : query_(query), batchBytes_(batchBytes) {
    fields_.reserve(static_cast<size_t>(query.FieldCount()));
    for (int i = 0; i < query.FieldCount(); ++i) {
        fields_.push_back(query.Field(i));
        // The copies keep name, type and form; bytes_ will point into a batch instead.
        fields_.back().storage_.clear(); // values come from the batches, not a receive buffer
        fields_.back().storage_.shrink_to_fit();
    }
    // No thread is started for an empty result; Next then returns at once.
    if (query.Eof()) {
        eof_ = true;
        return;
    }
    for (TBatch& batch : batches_)
        free_.push_back(&batch);
    fetcher_ = std::thread([this] { FetchAhead(); });
    try {
        // An error already raised by the fetch is rethrown here. Stop must join the thread first,
        // because a joinable std::thread destroyed during unwinding calls std::terminate.
        if (TakeFilledBatch()) LoadRow();
    } catch (...) {
        Stop();
        throw;
    }
}

TMyPrefetchedRows::~TMyPrefetchedRows() {
    Stop();
}

void TMyPrefetchedRows::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Setting stop_ under the mutex keeps a fetch thread that is between testing its predicate
        // and sleeping from missing the wakeup.
        stop_ = true;
    }
    changed_.notify_all();
    if (fetcher_.joinable()) fetcher_.join();
}

// The fetch thread: fills free batches until the rows end, the fetch fails or the reader stops.
void TMyPrefetchedRows::FetchAhead() {
    for (;;) {
        TBatch* batch = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
            if (stop_) return;
            batch = free_.back();
            free_.pop_back();
        }
        FillBatch(*batch);
        // Read before the handover: once in filled_, the batch belongs to the calling thread.
        const bool last = batch->last;
        {
            std::lock_guard lock(mutex_);
            filled_.push_back(batch);
        }
        changed_.notify_all();
        // The thread ends after a batch marked last, whether the rows ended or the fetch failed.
        if (last) return;
    }
}

void TMyPrefetchedRows::FillBatch(TBatch& batch) {
    // A batch that one huge row made huge goes back to its usual size.
    if (batch.bytes.size() > 4 * batchBytes_) std::vector<char>().swap(batch.bytes);
    batch.used = 0;
    batch.rows = 0;
    batch.last = false;
    batch.error = nullptr;
    try {
        // Room is checked before each row, so a batch can exceed batchBytes_ by one row. Testing
        // stop_ lets Stop end the fetch without waiting for a full batch.
        while (!query_.Eof() && batch.used < batchBytes_ && !stop_) {
            CaptureRow(batch);
            ++batch.rows;
            query_.Next();
        }
        batch.last = query_.Eof();
    } catch (...) {
        // The rows captured before the failure stay in the batch; EndOfBatch raises the error only
        // after they have been read.
        batch.error = std::current_exception();
        batch.last = true;
    }
}

char* TMyPrefetchedRows::Room(TBatch& batch, size_t n) {
    if (batch.used + n > batch.bytes.size())
        batch.bytes.resize(std::max(batch.used + n, std::max(batch.bytes.size() * 2, size_t{4096})));
    char* p = batch.bytes.data() + batch.used;
    batch.used += n;
    return p;
}

// Per field: a null byte, then the value in the form the query holds it.
void TMyPrefetchedRows::CaptureRow(TBatch& batch) {
    for (int i = 0; i < query_.FieldCount(); ++i) {
        const TMyField& field = query_.Field(i);
        if (field.isNull_) {
            *Room(batch, 1) = 1;
            continue;
        }
        switch (field.form_) {
        case TValueForm::Signed:
        case TValueForm::Unsigned: {
            char* p = Room(batch, 1 + sizeof(field.integer_));
            *p++ = 0;
            Put(p, field.integer_);
            break;
        }
        case TValueForm::Float: {
            char* p = Room(batch, 1 + sizeof(float));
            *p++ = 0;
            Put(p, field.single_);
            break;
        }
        case TValueForm::Double: {
            char* p = Room(batch, 1 + sizeof(double));
            *p++ = 0;
            Put(p, field.double_);
            break;
        }
        case TValueForm::Temporal: {
            char* p = Room(batch, 1 + sizeof(MYSQL_TIME));
            *p++ = 0;
            Put(p, field.time_);
            break;
        }
        case TValueForm::Bytes: {
            // A 5-byte value takes 1 + sizeof(unsigned long) + 5 bytes, which is 14 where unsigned
            // long is 8 bytes.
            const unsigned long length = field.bytesLength_;
            char* p = Room(batch, 1 + sizeof(length) + length);
            *p++ = 0;
            Put(p, length);
            if (length) std::memcpy(p, field.bytes_, length);
            break;
        }
        }
    }
}

void TMyPrefetchedRows::LoadRow() {
    // Rows are packed with no row length, so the next row is found only by decoding this one.
    const char* p = cursor_;
    for (TMyField& field : fields_) {
        field.isNull_ = *p++;
        if (field.isNull_) continue;
        switch (field.form_) {
        case TValueForm::Signed:
        case TValueForm::Unsigned:
            Get(p, field.integer_);
            break;
        case TValueForm::Float:
            Get(p, field.single_);
            break;
        case TValueForm::Double:
            Get(p, field.double_);
            break;
        case TValueForm::Temporal:
            Get(p, field.time_);
            break;
        case TValueForm::Bytes:
            Get(p, field.bytesLength_);
            // Valid until EndOfBatch hands the batch back to the fetch thread.
            field.bytes_ = p; // read in place: the batch stays until the next row
            p += field.bytesLength_;
            break;
        }
    }
    cursor_ = p;
}

// Stands on the first row of the next filled batch; false at the end of the rows.
bool TMyPrefetchedRows::TakeFilledBatch() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // No stop check is needed here: only this thread calls Stop, and a fetch that ends on
            // its own first queues a batch marked last.
            changed_.wait(lock, [this] { return !filled_.empty(); });
            current_ = filled_.front();
            filled_.erase(filled_.begin());
        }
        if (current_->rows > 0) {
            rowsLeft_ = current_->rows;
            cursor_ = current_->bytes.data();
            return true;
        }
        // A batch with no rows is passed to EndOfBatch, which raises, ends or recycles it, and the
        // loop waits again.
        if (!EndOfBatch()) return false;
    }
}

// The current batch is done with: raises the fetch's error, or answers whether rows may follow.
bool TMyPrefetchedRows::EndOfBatch() {
    if (current_->error) {
        // eof_ is set first so that later calls to Next return without touching the batch.
        eof_ = true;
        std::rethrow_exception(current_->error);
    }
    if (current_->last) {
        eof_ = true;
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        // From here the fetch thread may overwrite the batch, so no field may still point into it.
        free_.push_back(current_);
    }
    changed_.notify_all();
    current_ = nullptr;
    return true;
}

void TMyPrefetchedRows::Next() {
    if (eof_) return;
    // rowsLeft_ counts the shown row too. With a batch of 3 rows, taking the batch shows row 1,
    // and the third Next moves on to the next batch.
    if (--rowsLeft_ > 0) return LoadRow();
    if (EndOfBatch() && TakeFilledBatch()) LoadRow();
}

} // namespace kesto
