// The message printers: the exact bytes of fatal, warning, log and unnumbered lines on the
// console and in the error file, in the verbosity modes, with and without a current line.
#include <gtest/gtest.h>

#include <cstring>

#include "base/message_table.h"
#include "base/messages.h"
#include "support/files.h"

namespace quavi {
namespace {

using quavi::testing::read_stream;

// Each test gets fresh temporary files for the error, console and log streams, so an expectation
// sees only the bytes its own calls wrote; reset_messages runs on both sides so that state left by
// one test does not reach the next.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_messages();
    error_file = std::tmpfile();
    console_file = std::tmpfile();
    log_file = std::tmpfile();
    set_error_stream(error_file);
    set_console_stream(console_file);
    set_log_stream(log_file);
  }
  void TearDown() override {
    // The streams are detached before their files are closed, so no printer is left holding a
    // closed FILE pointer.
    set_error_stream(nullptr);
    set_log_stream(nullptr);
    set_console_stream(nullptr);
    reset_messages();
    std::fclose(error_file);
    std::fclose(console_file);
    std::fclose(log_file);
  }
  std::string error_text() { return read_stream(error_file); }
  std::string console_text() { return read_stream(console_file); }
  std::string log_text() { return read_stream(log_file); }

  // Runs a fatal printer and returns its exit code.
  template <typename F>
  int exit_code_of(F&& call) {
    // Fatal printers end the run by throwing RunEnd, which carries the exit code, so the test
    // process survives to compare the output.
    try {
      call();
    } catch (const RunEnd& end) {
      return end.exit_code;
    }
    // A fatal printer that returns normally counts as a failure; -1 cannot match any expected
    // code.
    ADD_FAILURE() << "the run did not end";
    return -1;
  }

  std::FILE* error_file = nullptr;
  std::FILE* console_file = nullptr;
  std::FILE* log_file = nullptr;
};

TEST_F(MessagesTest, WarningWithoutCurrentLineHasEmptyTag) {
  // With no current line the tag is blank; the console copy starts with a newline and ends in two
  // spaces instead of a newline.
  warning(52, 1, "End", 1e-2, 0.0, 1.0);
  EXPECT_EQ(error_text(), "W0052 :   1.Iteration in End-Ausgleichung   (1.0e-02) 0.000s s0=1.00.\n");
  EXPECT_EQ(console_text(), "\nW0052 :   1.Iteration in End-Ausgleichung   (1.0e-02) 0.000s s0=1.00.  ");
  EXPECT_EQ(warning_count(), 1);
}

TEST_F(MessagesTest, WarningCitesTheCurrentLineRightAligned) {
  set_current_line(7);
  warning(58, "Punkte");
  EXPECT_EQ(error_text(), "W0058 [   7]: unbekannter Abschnitt 'Punkte'.\n");
  EXPECT_EQ(console_text(), "\nW0058 [   7]: unbekannter Abschnitt 'Punkte'.  ");
}

TEST_F(MessagesTest, FatalInModeOneWritesLineNumberAndClosingLine) {
  // Here the line number goes into the text itself ("Zeile   12"); the error file puts the closing
  // ".  " on a line of its own, while the console keeps it inline.
  set_current_line(12);
  EXPECT_EQ(exit_code_of([] { fatal(51, 5); }), 51);
  EXPECT_EQ(error_text(), "E0051 : 5 Eingabefelder erwartet in Zeile   12 \n.  \n");
  EXPECT_EQ(console_text(), "\nE0051 : 5 Eingabefelder erwartet in Zeile   12 .  ");
}

TEST_F(MessagesTest, FatalWithoutCurrentLine) {
  EXPECT_EQ(exit_code_of([] { fatal(7, 'C'); }), 7);
  EXPECT_EQ(error_text(), "E0007 : Option 'C' falsch.  \n");
}

TEST_F(MessagesTest, FatalZeroEndsWithExitCodeZeroAndNoLineNumber) {
  set_current_line(3);
  EXPECT_EQ(exit_code_of([] { fatal(0); }), 0);
  EXPECT_EQ(error_text(), "E0000 : ok.  \n");
}

TEST_F(MessagesTest, ModeZeroWritesOnlyTheFatalTextToTheErrorFile) {
  // At verbosity 0 the warning adds nothing to the error file, and the fatal text is written bare:
  // no trailing period, spaces or newline.
  set_verbosity(0);
  set_current_line(9);
  warning(58, "x");
  EXPECT_EQ(exit_code_of([] { fatal(16, "  12", "PUNKT"); }), 16);
  EXPECT_EQ(error_text(), "E0016 : Doppelter Key '  12' in PUNKT nicht erlaubt");
}

TEST_F(MessagesTest, QuietSilencesTheConsoleButNotTheFiles) {
  // Quiet affects only the console; the error file and the log still get their lines.
  set_quiet(true);
  warning(31, 'x');
  log_message(34, 3, "P1");
  EXPECT_EQ(console_text(), "");
  EXPECT_EQ(error_text(), "W0031 : Option 'x' unbekannt.\n");
  EXPECT_EQ(log_text(), ";0034:    3 P1=Koordinaten() .\n");
}

TEST_F(MessagesTest, LogLineGoesToTheLogWithConsoleEcho) {
  log_message(139, 12, "H7");
  EXPECT_EQ(log_text(), ";0139:   12 H7=Hoehen() .\n");
  EXPECT_EQ(console_text(), "\n;0139:   12 H7=Hoehen() .  ");
  EXPECT_EQ(error_text(), "");
}

TEST_F(MessagesTest, NoConsoleEchoWhileTheErrorFileIsStandardError) {
  // Before the error file exists, its lines go to standard error already; echoing them to the
  // console would print them twice.
  set_error_stream(nullptr);
  warning(31, 'q');
  EXPECT_EQ(console_text(), "");
  set_error_stream(error_file);
}

// An unnumbered error is seen on the console as well (in the error file alone it would leave
// a user with exit code 1 and a blank console); quiet runs keep the console silent.
TEST_F(MessagesTest, UnnumberedErrorGoesToTheErrorFileAndTheConsole) {
  // Unnumbered errors always end with exit code 1.
  EXPECT_EQ(exit_code_of([] { error_unnumbered("Key \"%s\" too long", "abcdefghijklmnopqr"); }), 1);
  EXPECT_EQ(error_text(), "\nError: Key \"abcdefghijklmnopqr\" too long");
  EXPECT_EQ(console_text(), "\nError: Key \"abcdefghijklmnopqr\" too long\n");
}

TEST_F(MessagesTest, QuietUnnumberedErrorGoesOnlyToTheErrorFile) {
  set_quiet(true);
  set_current_line(3);
  EXPECT_EQ(exit_code_of([] { error_unnumbered("Zone '%s' nicht gefunden.", "X"); }), 1);
  EXPECT_EQ(error_text(), "\nError in Zeile 3   : Zone 'X' nicht gefunden.");
  EXPECT_EQ(console_text(), "");
}

TEST_F(MessagesTest, PrintedErrorDoesNotEndTheRun) {
  print_error("interner Fehler: %s", "vector");
  EXPECT_EQ(error_text(), "\nError: interner Fehler: vector");
  EXPECT_EQ(console_text(), "\nError: interner Fehler: vector\n");
}

TEST_F(MessagesTest, UnnumberedErrorCitesTheLineLeftAligned) {
  // Unlike warnings, the line number here is left-aligned and padded: "Zeile 12  " and, above,
  // "Zeile 3   ".
  set_current_line(12);
  EXPECT_EQ(exit_code_of([] { error_unnumbered("Zone '%s' nicht gefunden.", "X"); }), 1);
  EXPECT_EQ(error_text(), "\nError in Zeile 12  : Zone 'X' nicht gefunden.");
}

TEST_F(MessagesTest, OverlongTextsAreCutNotOverflowed) {
  // Each printer has its own cut-off: 83 characters of argument for an unnumbered error, 1023 for
  // a warning and 255 for a log line.
  std::string long_name(5000, 'n');
  EXPECT_EQ(exit_code_of([&] { error_unnumbered("%s", long_name.c_str()); }), 1);
  EXPECT_EQ(error_text(), "\nError: " + std::string(83, 'n'));

  warning(73, long_name.c_str());
  log_message(42, long_name.c_str());
  std::string err = error_text();
  EXPECT_NE(err.find("W0073 : " + std::string(1023, 'n') + ".\n"), std::string::npos);
  EXPECT_EQ(log_text(), ";0042: " + std::string(255, 'n') + ".\n");
}

TEST_F(MessagesTest, ProgressBarDrawsFortyMarksForManySteps) {
  // With 100 steps the bar stays 40 marks wide: 40 dots, 40 backspaces back to its start, then 40
  // hashes.
  progress_start(100);
  for (int k = 0; k < 100; ++k) progress_step();
  EXPECT_EQ(console_text(), std::string(40, '.') + std::string(40, '\b') + std::string(40, '#'));
}

TEST_F(MessagesTest, ProgressBarForFewStepsHasOneMarkPerStep) {
  // Fewer steps than 40 give one mark per step: five dots, five backspaces, five hashes.
  progress_start(5);
  for (int k = 0; k < 5; ++k) progress_step();
  EXPECT_EQ(console_text(), ".....\b\b\b\b\b#####");
}

TEST_F(MessagesTest, FailingCommandIsAccepted) {
  // A command that fails is not turned into an error; the test only requires that the call returns
  // without ending the run.
  run_command("exit 3");
  SUCCEED();
}

TEST(MessageTable, CodePage850BytesInMessages60And155) {
  // The table is read directly, without the printers or the fixture's streams.
  EXPECT_NE(std::strchr(message_entry(60).text, '\x81'), nullptr);
  EXPECT_NE(std::strchr(message_entry(155).text, '\x94'), nullptr);
  EXPECT_STREQ(message_entry(147).text, "Datumsverf\xFCgung [%2d] Ma\xDFstab (Lage)");
  EXPECT_STREQ(message_entry(158).text, "keine Messwerte vorhanden");
  EXPECT_EQ(message_entry(15).kind, MessageKind::unused);
}

}  // namespace
}  // namespace quavi
