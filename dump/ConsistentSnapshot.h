#pragma once
// One moment of a whole database: while a snapshot is held, every table read on its connection
// shows the rows as they stood when the snapshot began (InnoDB and other transactional
// engines), whatever other sessions commit meanwhile. A table read once stays under a shared
// metadata lock until the snapshot ends, so DDL on it waits; a table altered, truncated or
// replaced after the snapshot began but before it was read fails its read ("Table definition
// has changed") rather than showing as empty.

namespace kesto {

class TMyConnection;

class TConsistentSnapshot {
  public:
    // Starts a repeatable-read transaction with a consistent snapshot on the open connection.
    explicit TConsistentSnapshot(TMyConnection& connection);
    // Ends the transaction (nothing was written in it); a connection already lost is left alone.
    ~TConsistentSnapshot();
    TConsistentSnapshot(const TConsistentSnapshot&) = delete;
    TConsistentSnapshot& operator=(const TConsistentSnapshot&) = delete;

  private:
    TMyConnection& connection_;
};

} // namespace kesto
