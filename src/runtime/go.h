// Fire-and-forget background tasks whose failures are logged and contained.
#pragma once
#include <functional>
#include <string>

namespace runtime {
// Starts fn as a background task and returns at once. An exception escaping fn is logged
// once at Error ("safego: panic in background task" with task, panic, stack) and contained.
void Go(std::string label, std::function<void()> fn);
// The calling thread's stack as text, one frame a line.
std::string StackTrace();
}  // namespace runtime
