/*
 * Keeps a copy of the everyday logon screen and puts it back over a greeting. Each operation
 * starts with FindKeptCopy, which settles where the copy is or would go, then asks GreetingHeldBy
 * what the logon screen holds now, and only then lets Keep or Restore write. The kept file itself
 * is the only state between runs: its presence means that a screen is waiting to be put back.
 * Saving and restoring on request report what they refuse, while the daily steps pass quietly over
 * days with nothing to do.
 */
#include "kit/everyday_screen.h"

#include <cerrno>
#include <optional>

#include "files/file_copy.h"
#include "files/name_walk.h"
#include "files/output_file.h"
#include "kit/greetings.h"

namespace yg {
namespace {

constexpr std::string_view kKeptSuffix = ".everyday";

enum class Found : std::uint8_t { kRegular, kMissing, kOther };

// *fault explains a kOther and is what the callers print. It may also be set for kMissing, so the
// returned value decides, not the fault.
Found Look(Sys& sys, const std::string& name, std::optional<HostFault>* fault) {
  WalkedName found;
  *fault = WalkName(sys, name, HostOp::kOpenRead, &found);
  if (*fault)
    return (*fault)->err == ENOENT || (*fault)->err == ENOTDIR ? Found::kMissing : Found::kOther;
  // The walk can succeed and still find no file at the end of the name.
  if (!found.exists) return Found::kMissing;
  if (!S_ISREG(found.st.st_mode)) {
    *fault = HostFault{HostOp::kOpenRead, kNotRegularFile};
    return Found::kOther;
  }
  return Found::kRegular;
}

std::string FromRoot(const std::string& name, const std::string& board) {
  // The name must not be empty, as front() reads its first character.
  return name.front() == '/' ? name : board + "/" + name;
}

std::string CopyFailure(const CopyFault& fault, const std::string& from, const std::string& to) {
  return "cannot " + std::string(fault.ofSource ? "read " + from : "write " + to) + ": " +
         HostFaultText(fault.fault);
}

// The kept copy is the put-back's alone to end: once the everyday screen is
// back, an old copy would be put back over next year's screen.
std::optional<std::string> RemoveKept(Sys& sys, const KeptCopy& kept) {
  WalkedName found;
  if (auto fault = WalkName(sys, kept.name, HostOp::kOpenWrite, &found)) {
    return HostFaultText(*fault);
  }
  // The file is removed through the directory the walk opened, under the name it found there. One
  // that has gone in the meantime counts as removed.
  if (found.exists && sys.Unlink(found.directory.get(), found.name.c_str()) != 0 &&
      errno != ENOENT) {
    return HostErrorText(errno);
  }
  return std::nullopt;
}

SeasonStep Keep(Sys& sys, const BoardConfig& config, const KeptCopy& kept) {
  const std::string& logon = config.logon;
  if (auto fault = CopyFileBytes(sys, logon, kept.name, OutputFile::Durability::kSynced)) {
    return SeasonStep::Failed(CopyFailure(*fault, logon, kept.fromRoot));
  }
  return SeasonStep::Done("kept a copy of " + logon + " in " + kept.fromRoot);
}

SeasonStep Restore(Sys& sys, const BoardConfig& config, const KeptCopy& kept,
                   const std::string& greeting) {
  const std::string& logon = config.logon;
  // The kept copy is removed only after this copy has succeeded, so a failed put-back leaves it
  // for another try. A removal that fails does not undo the put-back: the step is still done, and
  // its line says why the copy stays.
  if (auto fault = CopyFileBytes(sys, kept.name, logon, OutputFile::Durability::kSynced)) {
    return SeasonStep::Failed(CopyFailure(*fault, kept.fromRoot, logon));
  }
  std::string words = "put the everyday screen back over " + logon + " (it held " + greeting + ")";
  if (auto why = RemoveKept(sys, kept)) words += "; " + kept.fromRoot + " stays: " + *why;
  return SeasonStep::Done(words);
}

}  // namespace

std::optional<SeasonStep> FindKeptCopy(Sys& sys, const BoardConfig& config,
                                       const std::string& board, KeptCopy* kept) {
  const std::string& logon = config.logon;
  if (logon.empty()) return SeasonStep::Failed("YULCFG.DAT names no logon screen");
  WalkedName found;
  if (auto fault = WalkName(sys, logon, HostOp::kOpenRead, &found)) {
    if (fault->err == ENOENT || fault->err == ENOTDIR) {
      return SeasonStep::Failed("the logon screen " + logon + " does not exist");
    }
    return SeasonStep::Failed("cannot find " + logon + ": " + HostFaultText(*fault));
  }
  if (!found.exists) return SeasonStep::Failed("the logon screen " + logon + " does not exist");
  if (!S_ISREG(found.st.st_mode))
    return SeasonStep::Failed("the logon screen " + logon + " is not a regular file");
  // The name comes from the file the walk reached, not from the configuration. If that is main.ans
  // in art/, the two places looked at are art/main.ans.everyday and main.ans.everyday in the
  // board's directory.
  kept->base = found.name + std::string(kKeptSuffix);
  const std::string beside = found.dirPrefix + kept->base;
  const std::string inBoard = kept->base;
  std::optional<HostFault> fault;
  kept->exists = true;
  // Anything but kMissing counts as a kept copy, even a directory or a file that cannot be opened,
  // so that it is not taken for a free place. The restoring callers look again to tell such a
  // thing from a regular file. The place beside the screen wins when both have one.
  if (Look(sys, beside, &fault) != Found::kMissing) {
    kept->name = beside;
  } else if (Look(sys, inBoard, &fault) != Found::kMissing) {
    kept->name = inBoard;
  } else {
    // A directory that takes no new file of the board user's is written in place
    // alone: its kept copy goes to the board's directory.
    std::string dir;
    // Nothing is kept yet, so this only chooses where a copy would go; kept->name is then a name
    // to write, not one to read.
    OutputFile out(sys);
    kept->exists = false;
    kept->name = out.Check(beside, &dir) ? inBoard : beside;
  }
  kept->fromRoot = FromRoot(kept->name, board);
  return std::nullopt;
}

SeasonStep SaveEveryday(Sys& sys, const BoardConfig& config, const std::string& board) {
  KeptCopy kept;
  if (auto refused = FindKeptCopy(sys, config, board, &kept)) return *refused;
  const std::string& logon = config.logon;
  // This comes before any write: keeping a greeting would replace the only copy of the everyday
  // screen.
  if (auto greeting = GreetingHeldBy(sys, config.greetingDir, logon)) {
    return SeasonStep::Failed(logon + " holds " + *greeting + ", not the everyday screen; " +
                              kept.base + " stays as it is");
  }
  // A kept copy that differs from the logon screen is replaced below, so a screen edited since the
  // last save is the one kept.
  if (kept.exists && SameFiles(sys, logon, kept.name))
    return SeasonStep::Done(kept.base + " already holds the everyday screen");
  return Keep(sys, config, kept);
}

SeasonStep RestoreEveryday(Sys& sys, const BoardConfig& config, const std::string& board) {
  KeptCopy kept;
  if (auto refused = FindKeptCopy(sys, config, board, &kept)) return *refused;
  const std::string& logon = config.logon;
  std::optional<HostFault> fault;
  const auto greeting = GreetingHeldBy(sys, config.greetingDir, logon);
  // Without a kept copy the result depends on the screen: no greeting means nothing is owed, while
  // a greeting is a failure, as there is nothing to replace it with.
  if (!kept.exists) {
    if (!greeting) return SeasonStep::Done(logon + " holds no greeting: nothing to put back");
    return SeasonStep::Failed(logon + " holds " + *greeting + ", and no kept copy " +
                              kept.fromRoot + " is there to put back");
  }
  // Looked at before the comparison, so that an unreadable copy is reported as that and not as a
  // logon screen changed by hand.
  if (Look(sys, kept.name, &fault) == Found::kOther) {
    return SeasonStep::Failed("the kept copy " + kept.fromRoot +
                              " cannot be read: " + HostFaultText(*fault));
  }
  if (SameFiles(sys, logon, kept.name))
    return SeasonStep::Done(logon + " already is the everyday screen");
  if (!greeting) {
    return SeasonStep::Failed(
        logon +
        " is neither a greeting nor the kept copy, so it was changed by hand; left as it is");
  }
  return Restore(sys, config, kept, *greeting);
}

SeasonStep KeepBeforeFirstCopy(Sys& sys, const BoardConfig& config, const std::string& board,
                               std::string* kept) {
  kept->clear();
  KeptCopy copy;
  // A logon screen that cannot be used and a copy already kept both end as done with an empty
  // line, so this step does not report the first as a failure. An existing copy is never renewed
  // here, unlike in SaveEveryday.
  if (FindKeptCopy(sys, config, board, &copy) || copy.exists) return SeasonStep::Done("");
  if (GreetingHeldBy(sys, config.greetingDir, config.logon)) return SeasonStep::Done("");
  // Found missing and no greeting: nothing for a save to look at again.
  SeasonStep step = Keep(sys, config, copy);
  if (!step.failed) *kept = copy.fromRoot;
  return step;
}

namespace {

PutBack PutBackIfDue(Sys& sys, const BoardConfig& config, const std::string& board) {
  PutBack put;
  KeptCopy kept;
  if (FindKeptCopy(sys, config, board, &kept)) return put;  // no logon screen: nothing shows
  const auto greeting = GreetingHeldBy(sys, config.greetingDir, config.logon);
  if (!greeting) return put;
  // Set before the checks that can fail, so that the caller can tell a put-back that failed from a
  // day with nothing to do.
  put.due = true;
  if (!kept.exists) {
    put.step =
        SeasonStep::Failed(config.logon + " still holds " + *greeting +
                           ", and no everyday screen is kept to put back (" + kept.fromRoot + ")");
    return put;
  }
  std::optional<HostFault> fault;
  if (Look(sys, kept.name, &fault) == Found::kOther) {
    put.step = SeasonStep::Failed("the kept copy " + kept.fromRoot +
                                  " cannot be read: " + HostFaultText(*fault));
    return put;
  }
  put.step = Restore(sys, config, kept, *greeting);
  return put;
}

}  // namespace

PutBack PutBackAfterSeason(Sys& sys, const BoardConfig& config, const std::string& board) {
  PutBack put = PutBackIfDue(sys, config, board);
  // A step that did not fail passes unchanged, its empty line included; a failure becomes "FAILED:
  // the everyday screen cannot be put back: " and its reason.
  put.step = put.step.FailedIn("the everyday screen cannot be put back");
  return put;
}

}  // namespace yg
