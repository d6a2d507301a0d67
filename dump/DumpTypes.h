#pragma once
// Types shared by the dump component, its options and its writers.

#include <cstdint>
#include <functional>
#include <string>

namespace kesto {

class TDADump;

enum TMyDumpObject : uint8_t {
    doDatabase = 0,
    doUsers = 1,
    doStoredProcs = 2,
    doTables = 3,
    doData = 4,
    doViews = 5,
    doTriggers = 6,
    doEvents = 7,
};

// A set of TMyDumpObject, stored as one byte of flag bits 1, 2, 4, ... 128.
class TMyDumpObjects {
  public:
    constexpr TMyDumpObjects() = default;
    constexpr TMyDumpObjects(std::initializer_list<TMyDumpObject> objects) {
        for (auto o : objects)
            bits_ |= Bit(o);
    }
    constexpr bool Has(TMyDumpObject o) const { return (bits_ & Bit(o)) != 0; }
    constexpr void Include(TMyDumpObject o) { bits_ |= Bit(o); }
    constexpr void Exclude(TMyDumpObject o) { bits_ &= static_cast<uint8_t>(~Bit(o)); }
    constexpr uint8_t Bits() const { return bits_; }
    constexpr bool operator==(const TMyDumpObjects&) const = default;

  private:
    static constexpr uint8_t Bit(TMyDumpObject o) { return static_cast<uint8_t>(1u << o); }
    uint8_t bits_ = 0;
};

enum TMyInsertType : int {
    itInsert = 0,
    itInsertIgnore = 1,
    itReplaceInto = 2,
};

// Ids by which the dump component pushes option values into its writer.
namespace setting {
constexpr int Tables = 104;
constexpr int Views = 105;
constexpr int Data = 106;
constexpr int AddLock = 108;
constexpr int DisableKeys = 109;
constexpr int HexBlob = 110;
constexpr int UseExtSyntax = 111;
constexpr int UseDelayedIns = 112;
constexpr int CommitBatchSize = 113;
constexpr int InsertType = 114;
constexpr int FieldsAsString = 1005;
} // namespace setting

// A setting's value: Booleans and integers travel alike.
struct TSettingValue {
    enum class Type { Boolean, Integer } type = Type::Boolean;
    int64_t value = 0;
    static TSettingValue Bool(bool b) { return {Type::Boolean, b ? 1 : 0}; }
    static TSettingValue Int(int64_t i) { return {Type::Integer, i}; }
};

using TDABackupProgressEvent = std::function<void(TDADump& sender, const std::string& objectName,
                                                  int objectNum, int objectCount, int percent)>;
using TDARestoreProgressEvent = std::function<void(TDADump& sender, int percent)>;

} // namespace kesto
