// The files of the writable directory, as the file manager sees and touches them.
//
// Only regular files directly inside the directory count: sub-directories, devices, sockets and
// symbolic links (wherever they point) are neither listed, removed nor sent. A name is one path
// component: empty, ".", ".." and anything holding '/' or a NUL byte are refused, so no name can
// reach outside the directory. Every check is made on the entry itself (never following a link),
// relative to the opened directory.
#pragma once

#include <string>
#include <vector>

namespace tarvo {

// The regular files of `dir` in the order the platform lists them (no sorting). False, with
// the platform's reason in `error`, when the directory cannot be read (`names` stays empty).
bool listLogFiles(const std::string& dir, std::vector<std::string>& names, std::string* error = nullptr);

// A single path component that names an entry of a directory.
bool isPlainFileName(const std::string& name);

enum class LogFileStatus {
  OK,           // removed / is a regular file
  BAD_NAME,     // not a plain file name
  MISSING,      // no such entry (or the directory is gone)
  NOT_REGULAR,  // a directory, link, device, ...
  FAILED,       // the platform refused (permissions)
};

// Whether `dir`/`name` is a regular file that may be removed or sent.
LogFileStatus checkLogFile(const std::string& dir, const std::string& name);
// Removes `dir`/`name` when it is a regular file; nothing else is ever touched.
LogFileStatus removeLogFile(const std::string& dir, const std::string& name);

}  // namespace tarvo
