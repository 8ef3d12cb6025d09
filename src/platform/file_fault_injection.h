#pragma once
// Test seam: makes one file operation fail as if the system had refused it, so that tests can
// show what a failed write, flush or rename leaves behind. Unarmed, each operation pays one
// relaxed atomic load.

#include <system_error>

namespace rakoda::platform {

enum class FileOperation { write, flush, rename, count };

// The next call of `operation` (any thread) fails with `error` instead of reaching the system.
void fail_next_file_operation(FileOperation operation, std::error_code error);

// Drops armed failures that were never taken.
void clear_file_failures();

// Used by the implementations: the armed failure of `operation`, disarming it, or no error.
std::error_code take_file_failure(FileOperation operation);

}  // namespace rakoda::platform
