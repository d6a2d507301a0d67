/*
 * Keeps the code page in one file-local variable that every function here reads. The lead-byte
 * test and upper-casing therefore follow the last accepted SetAnsiCodePage call.
 */
#include "platform/CodePage.h"

#include "platform/Errors.h"

namespace kesto::codepage {
namespace {
int current = kUtf8;
}

int AnsiCodePage() {
    return current;
}

void SetAnsiCodePage(int codePage) {
    Assert(codePage == kUtf8 || codePage == kGbk, "Unknown code page " + std::to_string(codePage));
    current = codePage;
}

bool IsDoubleByte() {
    return current == kGbk;
}

bool IsLeadByte(unsigned char byte) {
    // Under UTF-8 no byte counts as a lead byte.
    return current == kGbk && byte >= 0x81 && byte <= 0xFE;
}

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (size_t i = 0; i < result.size(); ++i) {
        auto byte = static_cast<unsigned char>(result[i]);
        if (IsLeadByte(byte)) {
            // Skipping the trail byte stops a trail byte in the 'a'..'z' range from being
            // upper-cased.
            ++i; // keep the trail byte as it is
            continue;
        }
        if (byte >= 'a' && byte <= 'z') result[i] = static_cast<char>(byte - 'a' + 'A');
    }
    return result;
}

} // namespace kesto::codepage
