// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/background_output.h"
#include "platform/posix/posix_parts.h"
#include "platform/posix/posix_terminal.h"

namespace tolb::posix {
namespace {

class posix_input_file final : public input_file {
 public:
  explicit posix_input_file(int fd) : m_fd(fd) {}
  ~posix_input_file() override { ::close(m_fd); }

  std::ptrdiff_t read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t got = ::read(m_fd, buffer, size);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      return got;
    }
  }
  bool seek(std::uint64_t offset) override {
    return lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
  }
  std::uint64_t size() override {
    struct stat info;
    return fstat(m_fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  }

 private:
  int m_fd;
};

class posix_output_file final : public output_file {
 public:
  posix_output_file(int fd, bool has_content) : m_fd(fd), m_has_content(has_content) {
    watch_output_descriptor(fd);
  }
  ~posix_output_file() override {
    if (m_fd >= 0) {
      forget_output_descriptor(m_fd);
      ::close(m_fd);
    }
  }

  bool write(const char* data, std::size_t size) override {
    std::uint64_t before = m_written;
    while (size > 0) {
      ssize_t written = ::write(m_fd, data, size);
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written <= 0) {
        // Part of the write may have reached the file (up to the file-size
        // limit, or the last free block of a disk).
        if (m_whole_writes) {
          [[maybe_unused]] int ignored = ftruncate(m_fd, static_cast<off_t>(before));
        }
        return false;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
      m_written += static_cast<std::uint64_t>(written);
    }
    return true;
  }
  void keep_whole_writes() override { m_whole_writes = true; }
  // An empty file is left as it is: on some file systems (ext4) emptying
  // even an empty file makes its close write out everything written since.
  bool empty() override { return !m_has_content || ftruncate(m_fd, 0) == 0; }
  bool close() override {
    int fd = m_fd;
    m_fd = -1;
    forget_output_descriptor(fd);
    return ::close(fd) == 0;
  }

 private:
  int m_fd;
  bool m_has_content;
  bool m_whole_writes = false;
  // The bytes written since the file was opened (emptied, or empty then).
  std::uint64_t m_written = 0;
};

}  // namespace

std::unique_ptr<input_file> posix_files::open_export(const std::string& path) {
  // Opened without blocking: a FIFO would otherwise wait for a writer
  // before it could be refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return nullptr;
  }
  struct stat info;
  // Only a regular file can be read twice, as the check and the scan do.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  m_have_export = true;
  m_export_device = info.st_dev;
  m_export_inode = info.st_ino;
  return std::make_unique<posix_input_file>(fd);
}

bool posix_files::regular_file_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool posix_files::is_export(const std::string& path) {
  struct stat info;
  return m_have_export && ::stat(path.c_str(), &info) == 0 && info.st_dev == m_export_device &&
         info.st_ino == m_export_inode;
}

namespace {

// Opened without truncation, so that a file that turns out to be the export
// or another output, or a run that cannot open all of its outputs, leaves
// it whole; it is emptied once all are open. A FIFO blocks here until it has a
// reader; a signal that only stops and continues the process (the job
// control of a shell) does not end that wait, a stop signal does, and one
// that came before is not waited through.
int open_for_report(const std::string& path) {
  while (pending_stop_signal() == 0) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EINTR) {
      return fd;
    }
  }
  return -1;
}

}  // namespace

report_open_result posix_files::open_report(const std::string& path) {
  return open_output(path, false);
}

report_open_result posix_files::open_further_output(const std::string& path) {
  return open_output(path, true);
}

bool posix_files::same_file(const std::string& first, const std::string& second) {
  struct stat one;
  struct stat other;
  return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 &&
         one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

report_open_result posix_files::open_output(const std::string& path, bool further) {
  report_open_result result;
  int fd = open_for_report(path);
  if (fd < 0) {
    return result;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    ::close(fd);
    return result;
  }
  if (m_have_export && info.st_dev == m_export_device && info.st_ino == m_export_inode) {
    ::close(fd);
    result.status = report_open_status::is_export;
    return result;
  }
  // A name of one of the process's own descriptors (/proc/self/fd/N, or
  // /dev/fd/N): what went there would reach no file, and a write could wait
  // for ever on a pipe that nobody reads. One the process inherited is the
  // user's, and serves.
  if (is_own_descriptor_file(info.st_dev, info.st_ino)) {
    ::close(fd);
    return result;
  }
  if (!further) {
    m_outputs.clear();
  }
  for (std::size_t i = 0; i < m_outputs.size(); ++i) {
    if (m_outputs[i].first == info.st_dev && m_outputs[i].second == info.st_ino) {
      ::close(fd);
      result.status = report_open_status::is_earlier_output;
      result.earlier = i;
      return result;
    }
  }
  m_outputs.emplace_back(info.st_dev, info.st_ino);
  result.status = report_open_status::opened;
  result.file = std::make_unique<posix_output_file>(fd, S_ISREG(info.st_mode) && info.st_size > 0);
  // Only a regular file: a write to a FIFO or a pipe can wait on its reader,
  // and a stop signal must reach that wait, which only the run's own thread
  // takes.
  if (m_background != nullptr && S_ISREG(info.st_mode)) {
    std::shared_ptr<background_writer> writer = m_writer.lock();
    if (!writer) {
      writer = start_background_writer(*m_background);
      m_writer = writer;
    }
    result.file = written_in_background(std::move(result.file), std::move(writer));
  }
  return result;
}

}  // namespace tolb::posix
