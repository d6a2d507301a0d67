#include "dump/DumpRestore.h"

#include "platform/Stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kesto {
namespace {

constexpr std::string_view kInsertLine = "\nINSERT";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Appended after every portion but the last: a statement of its own when the portion ends
// between statements, swallowed by the open statement (string, comment, routine body) when it
// does not. It is never sent to the server.
constexpr std::string_view kPortionEndMarker = "kesto_portion_end_f3c1";

std::string_view WithoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

bool HoldsOnlyBlanks(std::string_view text) {
    return WithoutTrailingBlanks(text).empty();
}

// Editors on Windows put a byte-order mark in front of UTF-8 text; sent along, it would stick to
// the first statement and make it fail.
int64_t ByteOrderMarkLength(TStream& stream, int64_t size) {
    if (size < static_cast<int64_t>(kUtf8ByteOrderMark.size())) return 0;
    char head[3];
    stream.ReadBuffer(head, sizeof head);
    return std::string_view(head, sizeof head) == kUtf8ByteOrderMark ? sizeof head : 0;
}

} // namespace

int64_t FindRestoreCut(std::string_view window) {
    const auto length = static_cast<int64_t>(window.size());
    // The last line break whose "INSERT" ends before the window's last byte.
    for (int64_t at = length - static_cast<int64_t>(kInsertLine.size()) - 1; at >= 0; --at) {
        const void* found = memrchr(window.data(), '\n', static_cast<size_t>(at) + 1);
        if (!found) return 0;
        at = static_cast<const char*>(found) - window.data();
        if (window.compare(static_cast<size_t>(at), kInsertLine.size(), kInsertLine) != 0) continue;
        return (at > 0 && window[static_cast<size_t>(at) - 1] == '\r') ? at - 1 : at;
    }
    return 0;
}

TDumpRestore::TDumpRestore(TMyConnection* connection, bool debug) : connection_(connection), debug_(debug) {
    script_.SetConnection(connection_);
    script_.SetDebug(debug_);
    script_.BeforeExecute = [this](TMyScript&, std::string& sql, bool& omit) {
        if (!WithoutTrailingBlanks(sql).ends_with(kPortionEndMarker)) return;
        omit = true;
        insideMarker_ = true;
    };
}

void TDumpRestore::RunFile(const std::string& fileName) {
    TFileStream file(fileName, FileMode::OpenRead);
    Run(file);
}

void TDumpRestore::Run(TStream& stream) {
    failedStatements_ = 0;
    stream.SetPosition(0);
    inputSize_ = stream.Size();
    int64_t offset = ByteOrderMarkLength(stream, inputSize_);

    std::string carry; // the bytes right before offset that no portion has executed yet
    std::string window(static_cast<size_t>(kRestoreWindowBytes), '\0');
    while (offset < inputSize_) {
        int64_t length = std::min(inputSize_ - offset, kRestoreWindowBytes);
        stream.SetPosition(offset);
        stream.ReadBuffer(window.data(), length);
        const int64_t cut = FindRestoreCut(std::string_view(window.data(), static_cast<size_t>(length)));
        if (cut > kRestoreMinimumCut) {
            const int64_t portionStart = offset - static_cast<int64_t>(carry.size());
            std::string portion = std::move(carry);
            portion.append(window.data(), static_cast<size_t>(cut));
            const size_t portionLength = portion.size();
            const TPortionResult result = RunPortion(std::move(portion), portionStart, false);
            carry.clear();
            // A statement still open at the cut is executed whole with the text that follows.
            if (result.endsInsideStatement) {
                const auto from = static_cast<size_t>(result.unfinishedOffset);
                carry.assign(script_.Text(), from, portionLength - from);
            }
            length = cut;
        } else {
            carry.append(window.data(), static_cast<size_t>(length));
        }
        offset += length;
    }
    if (carry.empty()) return;
    const int64_t lastStart = offset - static_cast<int64_t>(carry.size());
    RunPortion(std::move(carry), lastStart, true);
}

TDumpRestore::TPortionResult TDumpRestore::RunPortion(std::string portion, int64_t streamOffset, bool last) {
    const auto portionLength = static_cast<int64_t>(portion.size());
    if (OnPortion) OnPortion(streamOffset, portionLength);
    if (!last) {
        portion += '\n';
        portion += kPortionEndMarker;
    }
    script_.SetText(std::move(portion));

    bool aborted = false;
    TOnErrorEvent handler = OnError;
    script_.OnError = [&](TMyScript& sender, const std::exception& error, std::string sql,
                          TErrorAction& action) {
        ++failedStatements_;
        if (handler) handler(sender, error, std::move(sql), action);
        aborted = action == eaAbort;
    };

    TPortionResult result;
    int64_t statementStart = 0;
    bool markerSeen = false;
    insideMarker_ = false;
    while (true) {
        statementStart = script_.ScanOffset();
        if (!script_.ExecuteNextStatement()) break;
        if (insideMarker_) {
            markerSeen = true;
            const std::string_view rest =
                std::string_view(script_.Text()).substr(static_cast<size_t>(statementStart));
            // The marker stands alone only when the text before it closed its last statement.
            if (WithoutTrailingBlanks(rest) != kPortionEndMarker) {
                result.endsInsideStatement = true;
                result.unfinishedOffset = statementStart;
            }
            break;
        }
        ReportProgress(streamOffset + script_.ScanOffset());
    }
    script_.OnError = nullptr;

    if (!last && !markerSeen && !aborted) {
        // The marker vanished into an open comment: keep the text after the last statement.
        const std::string_view rest = std::string_view(script_.Text())
                                          .substr(static_cast<size_t>(statementStart),
                                                  static_cast<size_t>(portionLength - statementStart));
        result.endsInsideStatement = !HoldsOnlyBlanks(rest);
        result.unfinishedOffset = statementStart;
    }
    return result;
}

void TDumpRestore::ReportProgress(int64_t consumed) {
    if (!OnProgress || inputSize_ <= 0) return;
    OnProgress(static_cast<int>(static_cast<double>(consumed) * (100.0 / static_cast<double>(inputSize_))));
}

} // namespace kesto
