// SPDX-License-Identifier: MIT
// The files of the Windows layer on a real file system (under Wine in the
// cross build): names as typed, the existence test and the same-file test.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_parts.h"

namespace tolb::win32 {
namespace {

// Checks win32_files against real files, in a directory that each test gets for itself. SetUp
// makes the directory and keeps its name in m_dir; the helpers put files and folders there
// straight through the Win32 calls and note them in m_made, which TearDown works through. The
// helpers take wide names, while the calls under test take UTF-8, so names go through path()
// first. A file that the code under test creates must be added to m_made by the test itself, or
// the directory is not empty at the end and stays behind.
class win32_files_test : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    // GetTempPathW ends its result with a backslash, so none is added. A name already taken makes
    // CreateDirectoryW fail, which stops the test instead of sharing a directory.
    std::wstring base = std::wstring(temp) + L"tolb_win32_" +
                        std::to_wstring(GetCurrentProcessId()) + L"_" +
                        std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
    m_dir = base;
  }
  void TearDown() override {
    for (const std::wstring& path : m_made) {
      // DeleteFileW refuses a read-only file, so the attributes are reset first. The list does not
      // tell files from folders: both removals are tried, and the one that does not fit just
      // fails.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
      RemoveDirectoryW(path.c_str());
    }
    RemoveDirectoryW(m_dir.c_str());
  }

  // The UTF-8 path of a name in the test's directory.
  std::string path(const std::wstring& name) {
    std::wstring full = m_dir + L"\\" + name;
    // A length of -1 makes the size count the closing null: 20 ASCII characters give 21. pop_back
    // then drops that null from the string.
    int size = WideCharToMultiByte(CP_UTF8, 0, full.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, full.c_str(), -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
  }
  void make_file(const std::wstring& name, const std::string& bytes, DWORD attributes = 0) {
    std::wstring full = m_dir + L"\\" + name;
    HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Noted before the attributes are set, so a failure there still leaves the file to be cleaned
    // up. A failed ASSERT leaves only this helper, not the test that called it.
    m_made.push_back(full);
    if (attributes != 0) {
      ASSERT_TRUE(SetFileAttributesW(full.c_str(), attributes));
    }
  }
  void make_directory(const std::wstring& name) {
    std::wstring full = m_dir + L"\\" + name;
    ASSERT_TRUE(CreateDirectoryW(full.c_str(), nullptr));
    m_made.push_back(full);
  }
  std::string contents(const std::wstring& name) {
    std::wstring full = m_dir + L"\\" + name;
    // Shared for writing too, so that a file the test holds open for writing
    // can be read.
    HANDLE file = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // Tells a file that cannot be opened from an empty one, which gives "".
      return "<none>";
    }
    // Longer files come back cut to their first 256 bytes.
    char buffer[256];
    DWORD got = 0;
    ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(file);
    return std::string(buffer, got);
  }

  std::wstring m_dir;
  std::vector<std::wstring> m_made;
  win32_files m_files;
};

TEST_F(win32_files_test, opens_a_name_beyond_the_ansi_code_page) {
  make_file(L"\u0413\u043e\u0434 \u20ac.qif", "!Type:Bank\n");
  auto input = m_files.open_export(path(L"\u0413\u043e\u0434 \u20ac.qif"));
  ASSERT_NE(input, nullptr);
  char buffer[32];
  EXPECT_EQ(input->read(buffer, sizeof buffer), 11);
  EXPECT_EQ(input->size(), 11u);
  // Offset 6 is just past "!Type:", so the next four bytes are "Bank".
  ASSERT_TRUE(input->seek(6));
  EXPECT_EQ(input->read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "Bank");
}

TEST_F(win32_files_test, a_directory_or_a_device_is_no_export) {
  make_directory(L"exports");
  EXPECT_EQ(m_files.open_export(path(L"exports")), nullptr);
  EXPECT_EQ(m_files.open_export(path(L"missing.qif")), nullptr);
  EXPECT_EQ(m_files.open_export("NUL"), nullptr);
}

TEST_F(win32_files_test, existence_test_counts_every_file_that_is_no_directory) {
  make_file(L"plain.rpt", "x");
  make_file(L"hidden.rpt", "x", FILE_ATTRIBUTE_HIDDEN);
  make_file(L"system.rpt", "x", FILE_ATTRIBUTE_SYSTEM);
  make_file(L"readonly.rpt", "x", FILE_ATTRIBUTE_READONLY);
  make_directory(L"folder.rpt");
  const std::pair<std::wstring, bool> cases[] = {
      {L"plain.rpt", true},    {L"hidden.rpt", true},  {L"system.rpt", true},
      {L"readonly.rpt", true}, {L"folder.rpt", false}, {L"missing.rpt", false},
  };
  for (const auto& [name, exists] : cases) {
    SCOPED_TRACE(path(name));
    EXPECT_EQ(m_files.regular_file_exists(path(name)), exists);
  }
  EXPECT_FALSE(m_files.regular_file_exists("NUL"));
}

TEST_F(win32_files_test, the_export_is_known_under_another_spelling) {
  make_file(L"a.qif", "!Type:Bank\n");
  // Same bytes as a.qif, so equal contents alone must not make it the export.
  make_file(L"b.qif", "!Type:Bank\n");
  auto input = m_files.open_export(path(L"a.qif"));
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(m_files.is_export(path(L"a.qif")));
  EXPECT_TRUE(m_files.is_export(path(L"A.QIF")));
  EXPECT_TRUE(m_files.is_export(path(L".\\a.qif")));
  EXPECT_FALSE(m_files.is_export(path(L"b.qif")));
  EXPECT_FALSE(m_files.is_export(path(L"missing.qif")));

  report_open_result report = m_files.open_report(path(L"A.qif"));
  EXPECT_EQ(report.status, report_open_status::is_export);
  EXPECT_EQ(report.file, nullptr);
  // The refused open must not have emptied the export.
  EXPECT_EQ(contents(L"a.qif"), "!Type:Bank\n");
}

TEST_F(win32_files_test, the_report_is_created_or_emptied) {
  make_file(L"old.rpt", "an earlier report, longer than the new one");
  report_open_result old_report = m_files.open_report(path(L"old.rpt"));
  ASSERT_EQ(old_report.status, report_open_status::opened);
  // Opening alone keeps the old bytes; they go only with empty(). Without that call, the five new
  // bytes would be followed by the rest of the earlier report.
  EXPECT_EQ(contents(L"old.rpt"), "an earlier report, longer than the new one");
  ASSERT_TRUE(old_report.file->empty());
  ASSERT_TRUE(old_report.file->write("new\r\n", 5));
  EXPECT_TRUE(old_report.file->close());
  EXPECT_EQ(contents(L"old.rpt"), "new\r\n");

  report_open_result fresh = m_files.open_report(path(L"fresh \u00e9.rpt"));
  ASSERT_EQ(fresh.status, report_open_status::opened);
  // open_report made this file, not make_file, so it is noted here for TearDown.
  m_made.push_back(m_dir + L"\\fresh \u00e9.rpt");
  EXPECT_TRUE(fresh.file->close());
  EXPECT_EQ(contents(L"fresh \u00e9.rpt"), "");
}

TEST_F(win32_files_test, a_directory_or_a_read_only_file_is_no_report) {
  make_directory(L"folder.rpt");
  make_file(L"readonly.rpt", "kept", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(m_files.open_report(path(L"folder.rpt")).status, report_open_status::failed);
  // Wine keeps the read-only attribute as the POSIX permissions, which bind no
  // superuser: then there is nothing to prove.
  std::wstring read_only = m_dir + L"\\readonly.rpt";
  // Tries the write access directly: if it is granted, the attribute does not bind this user and
  // the refusal below cannot be expected.
  HANDLE probe = CreateFileW(read_only.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "this user may write read-only files";
  }
  EXPECT_EQ(m_files.open_report(path(L"readonly.rpt")).status, report_open_status::failed);
  EXPECT_EQ(contents(L"readonly.rpt"), "kept");
}

}  // namespace
}  // namespace tolb::win32
