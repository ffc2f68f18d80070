// The output-file type on its own: what stays under the name when a run ends between opening
// and closing, and the rename failure that whole runs cannot provoke.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "base/output_file.h"
#include "support/captured_messages.h"

namespace quavi {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::write_file;
using OutputFileTest = testing::CapturedMessagesTest;

std::size_t entries(const std::string& dir) {
  auto all = std::filesystem::directory_iterator(dir);
  return static_cast<std::size_t>(std::distance(begin(all), end(all)));
}

// A fatal message from deeper down (here thrown by hand) while the file is written: the
// temporary file goes, the earlier file stays as it was.
TEST_F(OutputFileTest, RunEndingWhileWritingKeepsTheEarlierFile) {
  const std::string dir = scratch_dir("output_file_unwind");
  const std::string name = dir + "/out.erg";
  write_file(name, "earlier\n");
  std::string temporary;
  EXPECT_EQ(exit_code_of([&] {
              OutputFile file(name);
              temporary = file.written_name();
              std::fputs("new and incomplete\n", file.stream());
              std::fflush(file.stream());
              EXPECT_EQ(read_file(temporary), "new and incomplete\n");
              throw RunEnd{18};
            }),
            18);
  EXPECT_EQ(temporary, name + "." + std::to_string(::getpid()) + ".tmp");
  EXPECT_EQ(read_file(name), "earlier\n");
  EXPECT_EQ(entries(dir), 1u) << "only out.erg";
}

// The finished file cannot be renamed (its temporary file vanished under it): message 176 with
// both names and the reason, and nothing under the name.
TEST_F(OutputFileTest, RenameThatFailsEndsWith176) {
  const std::string dir = scratch_dir("output_file_rename");
  const std::string name = dir + "/out.erg";
  std::string temporary;
  EXPECT_EQ(exit_code_of([&] {
              OutputFile file(name);
              temporary = file.written_name();
              std::fputs("whole\n", file.stream());
              std::filesystem::remove(temporary);
              file.close();
            }),
            176);
  EXPECT_EQ(error_text(),
            "E0176 : '" + temporary + "' kann nicht in '" + name + "' umbenannt werden: No such file or directory.  \n");
  EXPECT_FALSE(std::filesystem::exists(name));
}

// A report the user made read-only is not replaced, though the folder would allow the rename.
TEST_F(OutputFileTest, ReadOnlyFileIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::string dir = scratch_dir("output_file_read_only");
  const std::string name = dir + "/out.erg";
  write_file(name, "kept\n");
  std::filesystem::permissions(name, std::filesystem::perms::owner_read);
  EXPECT_EQ(exit_code_of([&] { OutputFile file(name); }), 28);
  EXPECT_EQ(error_text(), "E0028 : '" + name + "' Permission denied.  \n");
  EXPECT_EQ(read_file(name), "kept\n");
}

// Appending writes into the file itself and keeps what it held.
TEST_F(OutputFileTest, AppendingKeepsTheContent) {
  const std::string dir = scratch_dir("output_file_append");
  const std::string name = dir + "/xerg.m";
  write_file(name, "first\n");
  OutputFile file(name, OutputFile::Mode::append);
  EXPECT_EQ(file.written_name(), name);
  std::fputs("second\n", file.stream());
  file.close();
  EXPECT_EQ(read_file(name), "first\nsecond\n");
  EXPECT_EQ(entries(dir), 1u);
}

// A made-up name (a residual file, a matrix dump) under which something other than a regular
// file was planted: a link is not followed into its target, in either mode, and a pipe does not
// stall the run; each ends with 28 and the reason. A regular file there is appended to as ever.
TEST_F(OutputFileTest, MadeUpNameRefusesWhatWasPlantedThere) {
  struct Case {
    const char* planted;  // "link" or "pipe"
    OutputFile::Mode mode;
    const char* reason;
  };
  const Case cases[] = {
      {"link", OutputFile::Mode::replace, "ist ein symbolischer Link, dem nicht gefolgt wird"},
      {"link", OutputFile::Mode::append, "ist ein symbolischer Link, dem nicht gefolgt wird"},
      {"pipe", OutputFile::Mode::replace, "ist keine gew\xF6hnliche Datei"},
      {"pipe", OutputFile::Mode::append, "ist keine gew\xF6hnliche Datei"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.planted) + (c.mode == OutputFile::Mode::append ? " append" : " replace"));
    const std::string dir = scratch_dir("output_file_planted");
    const std::string target = dir + "/target.txt";
    const std::string name = dir + "/xerg.m";
    write_file(target, "kept\n");
    if (std::string(c.planted) == "link")
      ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    else
      ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    const std::size_t earlier = error_text().size();  // the cases before this one
    EXPECT_EQ(exit_code_of([&] {
                OutputFile file(name, c.mode, OutputFile::Naming::fixed);
                std::fputs("dump\n", file.stream());
                file.close();
              }),
              28);
    EXPECT_EQ(error_text().substr(earlier), "E0028 : '" + name + "' " + c.reason + ".  \n");
    EXPECT_EQ(read_file(target), "kept\n");
    EXPECT_EQ(entries(dir), 2u) << "no temporary file left";
  }
  const std::string dir = scratch_dir("output_file_made_up");
  write_file(dir + "/xerg.m", "first\n");
  OutputFile file(dir + "/xerg.m", OutputFile::Mode::append, OutputFile::Naming::fixed);
  std::fputs("second\n", file.stream());
  file.close();
  EXPECT_EQ(read_file(dir + "/xerg.m"), "first\nsecond\n");
}

}  // namespace
}  // namespace quavi
