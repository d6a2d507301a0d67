/*
 * Keeps one process-wide handler in a function-local static. SetExceptionHandler swaps it in;
 * HandleException drops an Abort, calls the handler when one is set and otherwise prints the
 * message to standard error.
 */
#include "platform/ExceptionHandler.h"

#include "platform/Errors.h"

#include <cstdio>
#include <utility>

namespace kesto {
namespace {

ExceptionHandlerFn& InstalledHandler() {
    static ExceptionHandlerFn handler;
    return handler;
}

void PrintToStandardError(const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
}

} // namespace

ExceptionHandlerFn SetExceptionHandler(ExceptionHandlerFn handler) {
    return std::exchange(InstalledHandler(), std::move(handler));
}

void HandleException(const std::exception& error) {
    // Checked before the handler, so no handler sees an Abort or any type derived from it.
    if (dynamic_cast<const Abort*>(&error)) return;
    if (const auto& handler = InstalledHandler())
        handler(error);
    else
        PrintToStandardError(error);
}

} // namespace kesto
