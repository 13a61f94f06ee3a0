#pragma once

#include <QString>

namespace talvane {

// Making what was written survive a crash or a power loss.

// Makes the directory entries of `folder` durable (a file created, renamed or removed in it).
void syncFolder(const QString& folder);
// Makes a file's contents durable; false with the system's text in `error`.
bool syncFile(const QString& path, QString* error);

} // namespace talvane
