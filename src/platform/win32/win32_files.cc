// SPDX-License-Identifier: MIT
#include <algorithm>
#include <limits>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_parts.h"

namespace tolb::win32 {
namespace {

// Others may read and write the files meanwhile, as on POSIX; the report may
// even be opened over the export, which is then found out by its identity.
constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class win32_input_file final : public input_file {
 public:
  explicit win32_input_file(HANDLE handle) : m_handle(handle) {}
  ~win32_input_file() override { CloseHandle(m_handle); }
  win32_input_file(const win32_input_file&) = delete;
  win32_input_file& operator=(const win32_input_file&) = delete;

  std::ptrdiff_t read(char* buffer, std::size_t size) override {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(m_handle, buffer, want, &got, nullptr)) {
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  }
  bool seek(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
      return false;
    }
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN) != 0;
  }
  std::uint64_t size() override {
    LARGE_INTEGER size;
    return GetFileSizeEx(m_handle, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  }

 private:
  HANDLE m_handle;
};

class win32_output_file final : public output_file {
 public:
  win32_output_file(HANDLE handle, bool disk) : m_handle(handle), m_disk(disk) {}
  ~win32_output_file() override {
    if (m_handle != INVALID_HANDLE_VALUE) {
      CloseHandle(m_handle);
    }
  }
  win32_output_file(const win32_output_file&) = delete;
  win32_output_file& operator=(const win32_output_file&) = delete;

  bool write(const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(m_handle, data, chunk, &written, nullptr) || written == 0) {
        return false;
      }
      data += written;
      size -= written;
    }
    return true;
  }
  bool empty() override { return !m_disk || SetEndOfFile(m_handle) != 0; }
  bool close() override {
    HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE m_handle;
  bool m_disk;
};

// Opens the path only to look at it: directories too, nothing read or
// changed (the access times stay).
HANDLE open_to_inspect(const std::string& path) {
  return CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES, k_share_all, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A file on a disk that is no directory. Devices (NUL, CON, COM1) are of
// another file type; hidden, system and read-only files count.
bool is_disk_file(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

file_identity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

std::wstring wide_path(const std::string& path) {
  std::u16string wide = to_utf16(path);
  return std::wstring(wide.begin(), wide.end());
}

std::unique_ptr<input_file> win32_files::open_export(const std::string& path) {
  HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_READ, k_share_all, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  // Only a file on a disk can be read twice, as the check and the scan do.
  if (!is_disk_file(handle, info)) {
    CloseHandle(handle);
    return nullptr;
  }
  m_have_export = true;
  m_export = identity_of(info);
  return std::make_unique<win32_input_file>(handle);
}

bool win32_files::regular_file_exists(const std::string& path) {
  HANDLE handle = open_to_inspect(path);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool exists = is_disk_file(handle, info);
  CloseHandle(handle);
  return exists;
}

bool win32_files::is_export(const std::string& path) {
  if (!m_have_export) {
    return false;
  }
  HANDLE handle = open_to_inspect(path);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool same = GetFileInformationByHandle(handle, &info) && identity_of(info) == m_export;
  CloseHandle(handle);
  return same;
}

report_open_result win32_files::open_report(const std::string& path) {
  return open_output(path, false);
}

report_open_result win32_files::open_further_output(const std::string& path) {
  return open_output(path, true);
}

bool win32_files::same_file(const std::string& first, const std::string& second) {
  file_identity identities[2];
  const std::string* paths[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    HANDLE handle = open_to_inspect(*paths[i]);
    if (handle == INVALID_HANDLE_VALUE) {
      return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known) {
      return false;
    }
    identities[i] = identity_of(info);
  }
  return identities[0] == identities[1];
}

report_open_result win32_files::open_output(const std::string& path, bool further) {
  report_open_result result;
  // Opened without truncation, so that a file that turns out to be the
  // export or another output, or a run that cannot open all of its outputs,
  // leaves it whole; it is emptied once all are open.
  HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return result;
  }
  bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info;
  if (disk && !GetFileInformationByHandle(handle, &info)) {
    CloseHandle(handle);
    return result;
  }
  if (disk && m_have_export && identity_of(info) == m_export) {
    CloseHandle(handle);
    result.status = report_open_status::is_export;
    return result;
  }
  if (!further) {
    m_outputs.clear();
  }
  for (std::size_t i = 0; disk && i < m_outputs.size(); ++i) {
    if (identity_of(info) == m_outputs[i]) {
      CloseHandle(handle);
      result.status = report_open_status::is_earlier_output;
      result.earlier = i;
      return result;
    }
  }
  // A device keeps its place in the order with an identity of none.
  m_outputs.push_back(disk ? identity_of(info) : file_identity{});
  result.status = report_open_status::opened;
  result.file = std::make_unique<win32_output_file>(handle, disk);
  return result;
}

}  // namespace tolb::win32
