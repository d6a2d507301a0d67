/*
 * Decides, from each view's CREATE text, which other listed views it reads, then builds the
 * creation order one view per pass. Each pass places the first unplaced view whose read views are
 * all placed. When none is ready, it places the first unplaced view.
 */
#include "dump/ViewOrder.h"

#include "platform/AsciiCase.h"

namespace kesto {

bool ViewTextReads(const std::string& create, const std::string& name) {
    // Backquotes inside the name are doubled, as the server writes them: a`b is searched as
    // `a``b`.
    std::string quoted = "`";
    for (char c : name) {
        if (c == '`') quoted += '`';
        quoted += c;
    }
    quoted += '`';
    for (size_t at = create.find(quoted); at != std::string::npos; at = create.find(quoted, at + 1)) {
        // Only an occurrence preceded by "AS " in any case is skipped as a column alias. The
        // search then resumes one byte further on.
        const bool alias = at >= 3 && SameTextIgnoringCase(create.substr(at - 3, 3), "AS ");
        if (!alias) return true;
    }
    return false;
}

std::vector<size_t> ViewCreationOrder(const std::vector<std::string>& names,
                                      const std::vector<std::string>& creates) {
    const size_t count = names.size();
    // A view naming itself is not recorded, so it can never wait on itself.
    std::vector<std::vector<size_t>> reads(count);
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < count; ++k)
            if (k != i && ViewTextReads(creates[i], names[k])) reads[i].push_back(k);
    std::vector<size_t> order;
    std::vector<bool> placed(count, false);
    // Each pass places exactly one view, so the loop ends after count passes. If A (0) reads B
    // (1), the order is [1, 0].
    while (order.size() < count) {
        size_t next = count;
        for (size_t i = 0; i < count && next == count; ++i) {
            if (placed[i]) continue;
            bool ready = true;
            for (size_t k : reads[i])
                ready = ready && placed[k];
            if (ready) next = i;
        }
        if (next == count) // a circle: the first view left goes next
            for (size_t i = 0; i < count && next == count; ++i)
                if (!placed[i]) next = i;
        placed[next] = true;
        order.push_back(next);
    }
    return order;
}

} // namespace kesto
