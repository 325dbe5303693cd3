#pragma once

namespace kgw {

// The two panes a log line goes to, and is marked with in the daily log file.
enum class LogPane { Process, Error };

} // namespace kgw
