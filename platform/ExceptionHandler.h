#pragma once
// The application-wide exception handler: where an error goes that no caller traps.
// The windows install a handler that shows a message box; the command line prints to
// standard error (the default).

#include <exception>
#include <functional>

namespace kesto {

using ExceptionHandlerFn = std::function<void(const std::exception&)>;

// Installs a handler and returns the previous one; an empty handler restores the default.
ExceptionHandlerFn SetExceptionHandler(ExceptionHandlerFn handler);

// Hands the error to the installed handler. An Abort is silent and never reaches it.
void HandleException(const std::exception& error);

} // namespace kesto
