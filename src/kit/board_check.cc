/*
 * Reads the two names in YULCFG.DAT and tries them out, turning what it finds into lines of text
 * for the operator. CheckBoard runs the steps in order: the configuration is read first, then the
 * greeting files, the logon screen and the length of the copy command are checked against it. The
 * checks append to one shared list of problems and do not stop each other, so a single run can
 * report several faults. Failures thrown by the file layer are caught here and become entries in
 * that list.
 */
#include "kit/board_check.h"

#include <pwd.h>

#include <cerrno>
#include <new>

#include "board/config_file.h"
#include "board/copy_words.h"
#include "board/greeting_schedule.h"
#include "command/command.h"
#include "files/file_table.h"
#include "files/name_walk.h"
#include "files/output_file.h"
#include "files/path.h"
#include "kit/board_folder.h"
#include "kit/greetings.h"
#include "runtime/failure.h"
#include "text/text.h"

namespace yg {
namespace {

constexpr std::string_view kTwoLines = "YULCFG.DAT does not hold two lines ended by CR LF";

// The directory's name as a person writes it: without its final slash, "." for none.
std::string DirectoryLabel(std::string_view dir) {
  std::string label(dir);
  while (label.size() > 1 && label.back() == '/') label.pop_back();
  // The loop stops at one character, so "/" stays "/", while "logs//" becomes "logs" and an empty
  // name becomes ".".
  return label.empty() ? "." : label;
}

}  // namespace

BoardConfig ReadBoardConfig(Sys& sys, const std::string& boardName,
                            std::vector<std::string>* problems) {
  // The two flags record how far the reading came: opened alone means that the file was there but
  // its lines could not be taken.
  BoardConfig config;
  FileTable files(sys);
  TextStore texts;
  try {
    OpenConfigForReading(files);
  } catch (const Failure&) {
    // "Run setup" only where there is none: a file there has another reason.
    const auto why = NoBoardHere(sys, boardName);
    problems->push_back(why ? *why : "YULCFG.DAT in " + boardName + " cannot be read");
    return config;
  }
  config.opened = true;
  try {
    // Both lines are read into locals before either is stored, so a failure on the second leaves
    // both names in config empty.
    const Text greetings = ReadConfigLine(files, texts);
    const Text logon = ReadConfigLine(files, texts);
    config.greetingDir = std::string(std::string_view(greetings));
    config.logon = std::string(std::string_view(logon));
    config.read = true;
  } catch (const Failure&) {
    problems->push_back(std::string(kTwoLines));
  }
  try {
    CloseConfig(files);
  } catch (const Failure&) {
    // Read already, or not: the lines say which.
  }
  // A line ended by LF alone runs on into the next: its name holds the LF.
  if (config.read && (config.greetingDir.find('\n') != std::string::npos ||
                      config.logon.find('\n') != std::string::npos)) {
    // The read flag stays true here, so CheckBoard goes on to check the names as they were read.
    problems->push_back(std::string(kTwoLines));
  }
  return config;
}

namespace {

void CheckGreetings(Sys& sys, const BoardConfig& config, const std::string& user,
                    std::vector<std::string>* problems) {
  if (config.greetingDir.empty() || config.greetingDir.back() != '/') {
    // The directory is a plain prefix of the greetings' names, so without the slash its last part
    // would run into the file name. The text shows the first name that would result.
    problems->push_back("the directory '" + config.greetingDir +
                        "' does not end with '/': the copy would look for '" +
                        GreetingName(config.greetingDir, 1) + "'");
  }
  // The files are looked for under the name DirectoryMeant gives, not under the line as written,
  // which the problem above has already quoted.
  const std::string meant = DirectoryMeant(config.greetingDir);
  for (int n = 1; n <= kGreetings; ++n) {
    const std::string name = GreetingName(meant, n);
    Fd opened;
    const auto fault = OpenForReading(sys, name, false, &opened);
    if (!fault) continue;
    // ENOTDIR means that a part of the path is not a directory, so the file cannot exist there and
    // counts as missing too.
    if (fault->err == ENOENT || fault->err == ENOTDIR) {
      problems->push_back(name + " is missing");
    } else if (fault->err == EACCES) {
      problems->push_back(name + " cannot be read by " + user);
    } else {
      problems->push_back(name + " cannot be read: " + HostFaultText(*fault));
    }
  }
}

void CheckLogon(Sys& sys, const BoardConfig& config, const std::string& user,
                std::vector<std::string>* problems) {
  const std::string& logon = config.logon;
  if (logon.empty()) {
    // Without a name there is nothing to try, so the check ends with this one problem.
    problems->push_back("YULCFG.DAT names no logon screen");
    return;
  }
  std::string dir;
  OutputFile out(sys);
  const auto fault = out.Check(logon, &dir);
  if (!fault) return;
  const int err = fault->err;
  if (err == ENOENT || err == ENOTDIR) {
    // The directory reported by Check is preferred; when it left dir empty, the directory part of
    // the configured name is shown instead.
    problems->push_back("the logon screen's directory " +
                        DirectoryLabel(dir.empty() ? DirectoryPart(logon) : dir) +
                        " does not exist");
  } else if (err == EACCES || err == EPERM || err == EROFS) {
    problems->push_back("the logon screen " + logon + " cannot be written by " + user +
                        ": neither its directory " + DirectoryLabel(dir) +
                        " nor the file itself is writable");
  } else {
    problems->push_back("the logon screen " + logon +
                        " cannot be written: " + HostFaultText(*fault));
  }
}

void CheckLength(const BoardConfig& config, std::vector<std::string>* problems) {
  // The longest command the day's copy can be: the word, both names and a screen's.
  const std::size_t fixed = kCopyWord.size() + kGreetingSchedule[0].screenFile.size();
  const std::size_t names = config.greetingDir.size() + config.logon.size();
  // Names that exactly fill the room left by the fixed parts pass; one byte more is a problem. The
  // fixed part takes its screen name from the first schedule entry, so it covers the whole
  // schedule only while no later name is longer.
  if (fixed + names > kMaxCommandLength) {
    problems->push_back("the two names are " + std::to_string(names) +
                        " bytes together, over the " + std::to_string(kMaxCommandLength - fixed) +
                        " that the copy command leaves");
  }
}

}  // namespace

BoardCheck CheckBoard(Sys& sys, const std::string& boardName, const std::string& user) {
  BoardCheck check;
  check.config = ReadBoardConfig(sys, boardName, &check.problems);
  // Without this return, the empty names of a failed read would be reported again as a missing
  // slash and a missing logon screen.
  if (!check.config.read) return check;
  CheckGreetings(sys, check.config, user, &check.problems);
  CheckLogon(sys, check.config, user, &check.problems);
  CheckLength(check.config, &check.problems);
  return check;
}

std::string RunnerName(Sys& sys) {
  const uid_t uid = sys.EffectiveUser();
  const passwd* account = ::getpwuid(uid);
  // A null account, from a user without an entry or a failed lookup, falls back to the number. The
  // name is copied into the returned string, because getpwuid may reuse its storage on the next
  // call.
  return account != nullptr ? account->pw_name : std::to_string(uid);
}

}  // namespace yg
