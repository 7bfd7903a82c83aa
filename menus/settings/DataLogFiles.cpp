/*
 * Lists, checks and removes entries of one directory through a descriptor opened on it, so every
 * lookup is an *at() call relative to it. statusOf classifies an entry without following links.
 * checkLogFile and removeLogFile refuse non-plain names before opening anything, and removal
 * happens only for an entry just seen as a regular file.
 */
#include "menus/settings/DataLogFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvo {

namespace {

// The directory, opened for *at() calls; -1 on failure (errno set).
int openDirectory(const std::string& dir) {
  // An empty dir means the current directory; O_DIRECTORY makes the open fail on anything that is
  // not a directory.
  return ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

LogFileStatus statusOf(int dirFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || errno == ENOTDIR ? LogFileStatus::MISSING : LogFileStatus::FAILED;
  return S_ISREG(st.st_mode) ? LogFileStatus::OK : LogFileStatus::NOT_REGULAR;
}

}  // namespace

bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool listLogFiles(const std::string& dir, std::vector<std::string>& names, std::string* error) {
  names.clear();
  const int fd = openDirectory(dir);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // On success the DIR owns the descriptor and closedir releases it; on failure the descriptor is
  // closed here by hand.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    if (error) *error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool regular = e->d_type == DT_REG;
    // On file systems that leave d_type unknown, the entry is checked with a stat, and an entry
    // that cannot be checked is left out.
    if (e->d_type == DT_UNKNOWN) regular = statusOf(::dirfd(d), name) == LogFileStatus::OK;
    if (regular) names.push_back(name);
  }
  ::closedir(d);
  return true;
}

LogFileStatus checkLogFile(const std::string& dir, const std::string& name) {
  if (!isPlainFileName(name)) return LogFileStatus::BAD_NAME;
  const int fd = openDirectory(dir);
  if (fd < 0) return errno == ENOENT ? LogFileStatus::MISSING : LogFileStatus::FAILED;
  const LogFileStatus status = statusOf(fd, name);
  ::close(fd);
  return status;
}

LogFileStatus removeLogFile(const std::string& dir, const std::string& name) {
  if (!isPlainFileName(name)) return LogFileStatus::BAD_NAME;
  const int fd = openDirectory(dir);
  if (fd < 0) return errno == ENOENT ? LogFileStatus::MISSING : LogFileStatus::FAILED;
  LogFileStatus status = statusOf(fd, name);
  // unlinkat never follows a link and, with a single component, never leaves the directory;
  // the check above keeps it to regular files.
  if (status == LogFileStatus::OK && ::unlinkat(fd, name.c_str(), 0) != 0)
    status = errno == ENOENT ? LogFileStatus::MISSING : LogFileStatus::FAILED;
  ::close(fd);
  return status;
}

}  // namespace tarvo
