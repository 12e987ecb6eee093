/*
 * Exercises the Win32-style file layer over real files: handles that create, read, write, size and
 * close them, the checks kp_read_named_file and CreateFile make before any byte is read, writes
 * that replace a file only when the handle closes, and directory searches. It also covers
 * support-file paths, the filling of the file dialog record from a chooser installed with
 * kp_set_file_chooser, and bounded copies out of the settings store. Each Files test gets a fresh
 * folder under KELVO_TEST_OUTPUT named after the test. Every test that installs a chooser resets
 * it before it ends.
 */
#include "platform/kp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QSettings>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/kp_settings.h"

namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the folder after the test keeps the tests from seeing each other's files.
    dir_ = fs::path(KELVO_TEST_OUTPUT) / ("files_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers from an earlier run are removed first. DirectoryListing expects exactly four
    // names, and the writing test expects exactly one entry.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string read_all(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads in binary so that "\r\n" compares as written; a file that cannot be opened yields "".
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir_;
};

TEST_F(Files, HandlesReadAndWriteWholeFiles) {
  const std::string p = path("figure.fig");
  // The two failures differ: no access rights gives INVALID_HANDLE_VALUE, while a read of a
  // missing file gives nullptr.
  EXPECT_EQ(CreateFile(p.c_str(), 0, 0, nullptr, 0, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFile(p.c_str(), GENERIC_READ, 0, nullptr, 0, 0, nullptr), nullptr);

  HANDLE out = CreateFile(p.c_str(), GENERIC_WRITE, 0, nullptr, 0, 0, nullptr);
  ASSERT_NE(out, nullptr);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(out, "FIGURE\r\n", 8, &n, nullptr));
  EXPECT_EQ(n, 8u);
  EXPECT_TRUE(CloseHandle(out));
  EXPECT_EQ(read_all(p), "FIGURE\r\n");

  HANDLE in = CreateFile(p.c_str(), GENERIC_READ, 0, nullptr, 0, 0, nullptr);
  char buffer[16] = {};
  // Reads 3 of the 8 bytes first. The second read asks for 10 but gets the 5 that are left, which
  // shows that GetFileSize did not move the position.
  EXPECT_TRUE(ReadFile(in, buffer, 3, &n, nullptr));
  // Preset to 7 to show that GetFileSize writes 0 into the high word.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(in, &high), 8u);
  EXPECT_EQ(high, 0u);
  EXPECT_TRUE(ReadFile(in, buffer + 3, 10, &n, nullptr)) << "the size query kept the position";
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buffer, "FIGURE\r\n");
  // At the end of the file a non-zero read fails with n set to 0, but a read of zero bytes still
  // succeeds.
  EXPECT_FALSE(ReadFile(in, buffer, 4, &n, nullptr)) << "at the end";
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(ReadFile(in, buffer, 0, &n, nullptr));
  EXPECT_TRUE(CloseHandle(in));

  // Both null and INVALID_HANDLE_VALUE are refused by every call, and GetFileSize returns all ones
  // for them.
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    EXPECT_FALSE(ReadFile(bad, buffer, 1, &n, nullptr));
    EXPECT_FALSE(WriteFile(bad, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetFileSize(bad, nullptr), 0xFFFFFFFFu);
    EXPECT_FALSE(CloseHandle(bad));
  }
}

// A file the user names is read only when it is a regular file no longer
// than any figure: a device, a pipe, a folder or a file past the bound is
// refused before a byte is read (a pipe nobody writes to never holds the
// program in open()), and its length is never cut to 32 bits. Through
// kp_read_named_file and through CreateFile, which opens every file read.
TEST_F(Files, ANamedFileIsReadOnlyWhenItIsARegularFileNoLongerThanAnyFigure) {
  const std::string plain = path("plain.fig");
  std::ofstream(plain, std::ios::binary) << "FIGURE\r\n";
  const std::string empty = path("empty.fig");
  // Flushing the temporary stream creates the file with no bytes.
  std::ofstream(empty, std::ios::binary).flush();
  const std::string pipe = path("pipe.fig");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directories(path("folder.fig"));
  // Sparse files: their length costs no disk.
  auto sparse = [this](const char* name, uint64_t length) {
    const std::string p = path(name);
    std::ofstream(p, std::ios::binary) << "Figure";
    EXPECT_EQ(::truncate(p.c_str(), static_cast<off_t>(length)), 0);
    return p;
  };
  const uint64_t past = kMaxReadFileBytes + 1;
  // 4294967296 + 357 = 4294967653; its low 32 bits alone would read as 357, so refusing it shows
  // the whole length is compared.
  const uint64_t beyond_32_bits = (uint64_t{1} << 32) + 357;
  const std::string long_file = sparse("long.fig", past);
  const std::string cut_file = sparse("cut.fig", beyond_32_bits);
  struct Case {
    std::string path;
    KPReadRefusal refusal;
    uint64_t size;
    std::string bytes;
  } cases[] = {
      {plain, KPReadRefusal::None, 8, "FIGURE\r\n"},
      {empty, KPReadRefusal::None, 0, ""},
      {"/dev/zero", KPReadRefusal::NotAFile, 0, ""},
      {pipe, KPReadRefusal::NotAFile, 0, ""},
      {path("folder.fig"), KPReadRefusal::Folder, 0, ""},
      {path("missing.fig"), KPReadRefusal::NotThere, 0, ""},
      {plain + "/inside.fig", KPReadRefusal::NotThere, 0, ""},
      {long_file, KPReadRefusal::TooLong, past, ""},
      {cut_file, KPReadRefusal::TooLong, beyond_32_bits, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Preset so that each case shows the output is replaced; refused cases leave it empty.
    std::string bytes = "left over";
    const KPReadOutcome read = kp_read_named_file(c.path.c_str(), &bytes);
    EXPECT_EQ(read.refusal, c.refusal);
    // Files past the bound still report their full length, while non-files report 0.
    EXPECT_EQ(read.size, c.size);
    EXPECT_EQ(bytes, c.bytes);
    // Opened with the creation and flag values the kernel passes for a read; a handle comes back
    // exactly when kp_read_named_file accepts the file.
    HANDLE h = CreateFile(c.path.c_str(), GENERIC_READ, 0, nullptr, 3, 128, nullptr);
    EXPECT_EQ(h != nullptr, c.refusal == KPReadRefusal::None);
    if (h == nullptr) continue;
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), c.size);
    EXPECT_EQ(high, 0u);
    EXPECT_TRUE(CloseHandle(h));
  }
}

// Until the handle closes, the old file stays whole; a failed write keeps it.
TEST_F(Files, WritingReplacesTheFileOnlyWhenEverythingWasWritten) {
  const std::string p = path("keep.fig");
  { std::ofstream(p) << "old contents"; }
  HANDLE out = CreateFile(p.c_str(), GENERIC_WRITE, 0, nullptr, 0, 0, nullptr);
  DWORD n = 0;
  WriteFile(out, "new", 3, &n, nullptr);
  // Between the write and the close the file still holds its old bytes.
  EXPECT_EQ(read_all(p), "old contents") << "as a crash here would leave it";
  EXPECT_TRUE(CloseHandle(out));
  EXPECT_EQ(read_all(p), "new");
  // After the close the folder holds one entry, so nothing the write used is left beside keep.fig.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";

  // Only a real full device shows a failing write; a machine where it is
  // missing or a plain file proves nothing about the writer.
  struct stat device {};
  // Skipped unless /dev/full exists as a character device.
  if (stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode)) GTEST_SKIP() << "no /dev/full device";
  HANDLE full = CreateFile("/dev/full", GENERIC_WRITE, 0, nullptr, 0, 0, nullptr);
  ASSERT_NE(full, nullptr);
  // Both the write and the close report the failure.
  EXPECT_FALSE(WriteFile(full, "data", 4, &n, nullptr)) << "a full disk is a failure";
  EXPECT_FALSE(CloseHandle(full));
}

// A pipe is written only while something reads it: one nobody reads is
// refused at once, never holding the program nor taking the figure into
// its buffer as though it were saved.
TEST_F(Files, APipeIsWrittenOnlyWhileSomethingReadsIt) {
  const std::string pipe = path("pipe.fig");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opening a fifo for writing with no reader fails at once rather than blocking.
  EXPECT_EQ(CreateFile(pipe.c_str(), GENERIC_WRITE, 0, nullptr, 0, 0, nullptr), nullptr) << "nobody reads it";

  // Non-blocking, so this open does not wait for a writer.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  HANDLE out = CreateFile(pipe.c_str(), GENERIC_WRITE, 0, nullptr, 0, 0, nullptr);
  ASSERT_NE(out, nullptr);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(out, "FIGURE", 6, &n, nullptr));
  EXPECT_TRUE(CloseHandle(out));
  char got[16] = {};
  // The reader gets exactly the 6 bytes written.
  EXPECT_EQ(::read(reader, got, sizeof got), 6);
  EXPECT_STREQ(got, "FIGURE");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe)) << "the pipe is not replaced by a file";
}

TEST_F(Files, DirectoryListing) {
  for (const char* name : {"002.fig", "001.fig", "notes.txt"}) std::ofstream(path(name)) << "x";
  fs::create_directory(dir_ / "sub");
  // FindFirstFile patterns are relative to the working folder, which is restored at the end.
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  WIN32_FIND_DATA data{};
  // "*.*" also matches "sub", which has no dot. The names come back sorted, with "001.fig" first
  // though it was created second.
  HANDLE search = FindFirstFile("*.*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::string> names{data.cFileName};
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL);
  // The first entry is "001.fig", holding the one byte "x".
  EXPECT_EQ(data.nFileSizeLow, 1u);
  while (FindNextFile(search, &data)) names.push_back(data.cFileName);
  EXPECT_TRUE(FindClose(search));
  EXPECT_EQ(names, (std::vector<std::string>{"001.fig", "002.fig", "notes.txt", "sub"}));
  search = FindFirstFile("*.fig", &data);
  // Two names match: one comes from FindFirstFile, one from this call, and the next call fails.
  EXPECT_TRUE(FindNextFile(search, &data));
  EXPECT_FALSE(FindNextFile(search, &data));
  FindClose(search);
  // A pattern that matches nothing gives INVALID_HANDLE_VALUE rather than a handle.
  EXPECT_EQ(FindFirstFile("*.none", &data), INVALID_HANDLE_VALUE);
  fs::current_path(previous);
}

TEST_F(Files, SupportFilesAndAttributes) {
  kp_set_support_folder(dir_.c_str());
  // The name is joined onto the folder that was set; a null name gives a null path.
  EXPECT_EQ(std::string(support_file_path("Cursors.xml")), path("Cursors.xml"));
  EXPECT_EQ(support_file_path(nullptr), nullptr);
  kp_set_support_folder(nullptr);
  // Values 128 and 8193 are accepted and 1 is refused.
  EXPECT_TRUE(SetFileAttributes("x", 128));
  EXPECT_TRUE(SetFileAttributes("x", 8193));
  EXPECT_FALSE(SetFileAttributes("x", 1));
}

TEST(FileDialogs, FilterListsAndProposedNames) {
  OPENFILENAME record{};
  KPFileDialogRequest request;
  record.lpstrFilter = "*";
  // A filter with no description and pattern pair yields no types.
  EXPECT_TRUE(set_panel_file_types(&record, &request).empty());
  record.lpstrFilter = "Figures\0*.fig\0";
  EXPECT_EQ(set_panel_file_types(&record, &request), std::vector<std::string>{"fig"});
  // Each name filter reads "description (pattern)".
  EXPECT_EQ(request.name_filters, std::vector<std::string>{"Figures (*.fig)"});
  record.lpstrFilter = "Figures\0*.fig\0Macros\0*.mac\0";
  EXPECT_EQ(set_panel_file_types(&record, &request), (std::vector<std::string>{"fig", "mac"}));

  // "drawing" gains ".fig"; "myfig", which already ends in the extension's letters, is left as it
  // is, and so is "ab"; true as the third argument leaves the name without the extension.
  EXPECT_EQ(kp_proposed_save_name("drawing", "fig", false), "drawing.fig");
  EXPECT_EQ(kp_proposed_save_name("myfig", "fig", false), "myfig");
  EXPECT_EQ(kp_proposed_save_name("drawing", "fig", true), "drawing");
  EXPECT_EQ(kp_proposed_save_name("ab", "fig", false), "ab");
}

TEST(FileDialogs, ChosenPathsFillTheRecordWithinItsBuffers) {
  KPFileDialogRequest seen;
  kp_set_file_chooser([&](const KPFileDialogRequest& r) -> std::optional<std::string> {
    // The whole request is copied so it can be inspected after the call.
    seen = r;
    return std::string("/home/user/figures/triangle.fig");
  });
  char file[40] = "drawing";
  char title[8];
  OPENFILENAME record{};
  record.lpstrFilter = "Figures\0*.fig\0";
  record.lpstrFile = file;
  record.nMaxFile = sizeof file;
  record.lpstrFileTitle = title;
  record.nMaxFileTitle = sizeof title;
  record.lpstrDefExt = "fig";
  // The record's byte \x8E reaches the chooser as é.
  record.lpstrTitle = "Save \x8E";
  EXPECT_TRUE(GetSaveFileName(&record));
  // Proposed from the file buffer's "drawing" and lpstrDefExt.
  EXPECT_EQ(seen.proposed_name, "drawing.fig");
  EXPECT_EQ(seen.title, "Save \u00e9");
  // With no initial folder in the record, the home folder is used.
  EXPECT_EQ(seen.directory, QDir::homePath().toStdString());
  EXPECT_STREQ(file, "/home/user/figures/triangle.fig");
  // The title buffer holds 8 bytes, so "triangle.fig" is cut to 7 characters and a NUL. The file
  // path, by contrast, is never cut.
  EXPECT_STREQ(title, "triangl");

  // A path longer than the file buffer is refused, not cut.
  char small[16] = "drawing";
  record.lpstrFile = small;
  record.nMaxFile = sizeof small;
  // The 31-character path needs 32 bytes; with 16 available the call fails and the buffer keeps
  // "drawing".
  EXPECT_FALSE(GetSaveFileName(&record));
  EXPECT_STREQ(small, "drawing");

  kp_set_file_chooser([](const KPFileDialogRequest&) { return std::optional<std::string>(); });
  // A chooser that returns nothing makes GetOpenFileName fail.
  EXPECT_FALSE(GetOpenFileName(&record));
  kp_set_file_chooser(nullptr);
}

TEST(Settings, ValuesDefaultsAndBoundedCopies) {
  const std::string dir = std::string(KELVO_TEST_OUTPUT) + "/settings";
  std::filesystem::remove_all(dir);
  // The settings store is redirected into a folder that was cleared just before.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir));
  char value[8] = "unset";
  // With no stored value and a null default, the call fails and leaves the buffer as it was.
  EXPECT_FALSE(KPPreferencesWrapper::GetUserDefault("Language File Location", value, sizeof value, nullptr, "WKelvo2.ini"));
  EXPECT_STREQ(value, "unset");
  EXPECT_TRUE(KPPreferencesWrapper::GetUserDefault("Toolbar Icon Size", value, sizeof value, "32x32", "WKelvo2.ini"));
  EXPECT_STREQ(value, "32x32");
  // The default used above was only copied out; it was never written to the store.
  EXPECT_FALSE(KPPreferencesWrapper::GetUserDefault("Toolbar Icon Size", value, sizeof value, nullptr, nullptr))
      << "a default is not stored";

  KPPreferencesWrapper::SetUserDefault("Language File Location", "Fran\x8D" "ais long", "WKelvo2.ini");
  EXPECT_TRUE(KPPreferencesWrapper::GetUserDefault("Language File Location", value, sizeof value, nullptr, nullptr));
  // "Fran\x8D" "ai" is 7 bytes, which with the NUL fill the 8-byte buffer.
  EXPECT_STREQ(value, "Fran\x8D" "ai") << "cut to the buffer";
  // The store itself holds the UTF-8 text, uncut.
  const QSettings file(QSettings::IniFormat, QSettings::UserScope, "Kelvo", "Kelvo Nova");
  EXPECT_EQ(file.value("Language File Location").toString(), QString::fromUtf8("Fran\u00e7ais long"));
  // The store is the program's: what this test wrote goes with it.
  QSettings(QSettings::IniFormat, QSettings::UserScope, "Kelvo", "Kelvo Nova").remove("Language File Location");
}

}  // namespace
