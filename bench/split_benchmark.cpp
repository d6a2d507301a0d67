// Splitting a large dump into statements, without executing them: the script engine's share of
// a restore. Generates a dump-like file (CR LF lines, grouped multi-line INSERTs of about 16 KiB
// with quoted text, escapes and ";" inside strings, a DELIMITER block), then splits it either
// whole through the script engine or streamed in 64 KiB chunks through the splitter the way a
// restore feeds it, and reports throughput and peak memory.
//
//   split_benchmark [--size-mb N] [--mode streamed|whole] [--file PATH]

#include "script/MyScript.h"
#include "script/ScriptSplitter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/resource.h>

namespace {

using kesto::TMyScript;

// Defaults are a 200 MB file, streamed mode and an empty path that ParseOptions fills in. Any mode
// other than "whole" runs the streamed split.
struct Options {
    int64_t sizeMb = 200;
    std::string mode = "streamed";
    std::string file;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    // Arguments are read as name-value pairs. An unknown name is skipped together with its value,
    // and a last name without a value is ignored. A non-numeric --size-mb makes std::stoll throw,
    // which main reports with status 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view name = argv[i];
        if (name == "--size-mb")
            options.sizeMb = std::stoll(argv[i + 1]);
        else if (name == "--mode")
            options.mode = argv[i + 1];
        else if (name == "--file")
            options.file = argv[i + 1];
    }
    // The default path carries the size: --size-mb 50 gives kesto-split-bench-50mb.sql in the
    // temporary folder, so reruns of the same size reuse it.
    if (options.file.empty())
        options.file = (std::filesystem::temp_directory_path() /
                        ("kesto-split-bench-" + std::to_string(options.sizeMb) + "mb.sql"))
                           .string();
    return options;
}

// Each row packs what a splitter must not cut at: a semicolon and backslash-escaped quotes inside
// a single-quoted string, and an escaped double quote with a semicolon inside a double-quoted one,
// beside NULL and a hex literal. snprintf's return value gives the length to append.
void AppendRow(std::string& out, int64_t id) {
    char row[256];
    int n = std::snprintf(
        row, sizeof row,
        "(%lld,'customer %lld; \\'quoted\\' name','2024-01-%02lld 10:%02lld:00',%lld.%02lld,"
        "NULL,0x%08llX,\"it\\\"s; fine\")",
        static_cast<long long>(id), static_cast<long long>(id * 7), static_cast<long long>(id % 28 + 1),
        static_cast<long long>(id % 60), static_cast<long long>(id * 13 % 100000),
        static_cast<long long>(id % 100), static_cast<unsigned long long>(id * 2654435761u % 0xFFFFFFFFu));
    out.append(row, static_cast<size_t>(n));
}

// The text grows in memory and is written out each time the buffer passes 1 MiB. Because written
// counts only flushed bytes, the loop stops right after a flush and the file ends at least as
// large as asked, which is what main checks before reusing it.
void GenerateDump(const std::string& path, int64_t bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    std::string chunk =
        "-- Kesto dump\r\n-- Server version: 10.11\r\n\r\n"
        "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\r\n"
        "DELIMITER $$\r\nCREATE PROCEDURE `p`() BEGIN SELECT 1; SELECT 'a;b'; END $$\r\nDELIMITER ;\r\n"
        "DROP TABLE IF EXISTS `orders`;\r\nCREATE TABLE `orders` (\r\n  `id` int NOT NULL,\r\n"
        "  `name` varchar(64)\r\n) ENGINE=InnoDB;\r\n\r\nLOCK TABLES `orders` WRITE;\r\n";
    int64_t written = 0;
    int64_t id = 0;
    while (written < bytes) {
        chunk += "INSERT INTO `orders` VALUES\r\n";
        size_t statementStart = chunk.size();
        // Rows are added until this statement's values pass 16 KiB. The test comes before the
        // separator, so every statement has at least one row and no trailing comma.
        for (;;) {
            AppendRow(chunk, ++id);
            if (chunk.size() - statementStart > 16 * 1024) break;
            chunk += ",\r\n";
        }
        chunk += ";\r\n";
        if (chunk.size() > (1 << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), file);
            written += static_cast<int64_t>(chunk.size());
            chunk.clear();
        }
    }
    chunk += "UNLOCK TABLES;\r\n-- end\r\n";
    std::fwrite(chunk.data(), 1, chunk.size(), file);
    std::fclose(file);
}

struct Counts {
    int64_t statements = 0;
    int64_t statementBytes = 0;
};

// Each statement reaches the script's BeforeExecute handler, which counts it and sets omit. The
// loop ends when ExecuteNextStatement returns false.
void RunPortion(TMyScript& script, std::string portion) {
    script.SetText(std::move(portion));
    while (script.ExecuteNextStatement()) {
    }
}

// The restore's way: the file streams through one splitter in chunks of 64 KiB.
void SplitStreamed(Counts& counts, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    kesto::TScriptSplitter splitter;
    kesto::TScriptStatement statement;
    std::string chunk(64 * 1024, '\0');
    // Complete statements are drained before more input is read. Only when Next yields nothing and
    // the splitter is not finished is the next 64 KiB read. A read of zero bytes calls Finish, so
    // the following passes hand out whatever the splitter still holds.
    for (;;) {
        if (splitter.Next(statement)) {
            ++counts.statements;
            counts.statementBytes += static_cast<int64_t>(statement.Text.size());
            continue;
        }
        if (splitter.Finished()) break;
        const size_t length = std::fread(chunk.data(), 1, chunk.size(), file);
        if (length == 0)
            splitter.Finish();
        else
            splitter.Feed(std::string_view(chunk.data(), length));
    }
    std::fclose(file);
}

void SplitWhole(TMyScript& script, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    // The whole file is read into one string sized by file_size and handed over in one piece, so
    // this mode's peak memory includes the full text.
    std::string text(std::filesystem::file_size(path), '\0');
    if (std::fread(text.data(), 1, text.size(), file) != text.size()) throw std::runtime_error("short read");
    std::fclose(file);
    RunPortion(script, std::move(text));
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Adds user and system time, turning microseconds into seconds: 2 s and 500000 µs give 2.5.
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double PeakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is taken as kilobytes, as Linux reports it, so 204800 gives 200 MiB. It is a
    // high-water mark for the whole process.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) try {
    const Options options = ParseOptions(argc, argv);
    // Sizes are decimal: 200 gives 200,000,000 bytes. The report divides by 1e6 to match, while
    // memory is reported in MiB.
    const int64_t wanted = options.sizeMb * 1000 * 1000;
    // An existing file that is large enough is reused. Generation happens before the clock starts,
    // and memoryBefore is taken after it.
    if (!std::filesystem::exists(options.file) ||
        static_cast<int64_t>(std::filesystem::file_size(options.file)) < wanted)
        GenerateDump(options.file, wanted);
    const auto fileBytes = static_cast<double>(std::filesystem::file_size(options.file));
    const double memoryBefore = PeakMemoryMiB();

    Counts counts;
    TMyScript script;
    // The whole mode gets its counts through this handler; the streamed mode counts inside
    // SplitStreamed and leaves the script unused.
    script.BeforeExecute = [&](TMyScript&, std::string& sql, bool& omit) {
        ++counts.statements;
        counts.statementBytes += static_cast<int64_t>(sql.size());
        omit = true;
    };
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    if (options.mode == "whole")
        SplitWhole(script, options.file);
    else
        SplitStreamed(counts, options.file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = CpuSeconds() - cpuStart;

    std::printf("mode %s, file %.1f MB, %lld statements (%.1f MB of statement text)\n", options.mode.c_str(),
                fileBytes / 1e6, static_cast<long long>(counts.statements),
                static_cast<double>(counts.statementBytes) / 1e6);
    // Throughput is file bytes over wall time and over CPU time, so 200 MB in 2.5 s gives 80 MB/s.
    std::printf("time %.3f s, throughput %.1f MB/s; CPU %.3f s, %.1f MB/s per CPU second\n", seconds,
                fileBytes / 1e6 / seconds, cpuSeconds, fileBytes / 1e6 / cpuSeconds);
    std::printf("peak memory %.1f MiB (%.1f MiB before splitting)\n", PeakMemoryMiB(), memoryBefore);
    return 0;
} catch (const std::exception& e) {
    // Any std::exception from option parsing, generation or splitting ends the run with its
    // message and status 1.
    std::fprintf(stderr, "split_benchmark: %s\n", e.what());
    return 1;
}
