/*
 * Keeps a copy of the everyday logon screen beside the file that the logon name leads to, and
 * copies it back later. Each operation first has Place resolve the logon screen and derive the
 * copy's name, then checks what both files hold before it writes. The order of these checks
 * protects the kept copy from being overwritten by a greeting, and a logon screen changed by hand
 * from being overwritten by the copy.
 */
#include "kit/season.h"

#include <cerrno>
#include <optional>

#include "files/file_copy.h"
#include "files/name_walk.h"
#include "files/output_file.h"
#include "kit/greetings.h"

namespace yg {
namespace {

// The logon screen's target (links followed), its kept copy's name, and the
// kept copy's name as the line shows it (from the root folder).
struct LogonPlace {
  std::string kept;
  std::string keptShown;
  std::string keptBase;
};

// kOther covers both a name that is there but is no regular file and a lookup that failed for
// another reason than a missing path.
enum class Found : std::uint8_t { kRegular, kMissing, kOther };

// With kOther, `fault` is always set, so a caller may read it then. With kMissing it may be empty,
// as when the walk succeeds but the last name does not exist.
Found Look(Sys& sys, const std::string& name, std::optional<HostFault>* fault) {
  WalkedName found;
  *fault = WalkName(sys, name, HostOp::kOpenRead, &found);
  if (*fault)
    return (*fault)->err == ENOENT || (*fault)->err == ENOTDIR ? Found::kMissing : Found::kOther;
  if (!found.exists) return Found::kMissing;
  if (!S_ISREG(found.st.st_mode)) {
    *fault = HostFault{HostOp::kOpenRead, kNotRegularFile};
    return Found::kOther;
  }
  return Found::kRegular;
}

SeasonStep Done(std::string words) {
  return SeasonStep{false, std::move(words)};
}
SeasonStep Failed(std::string words) {
  return SeasonStep{true, std::move(words)};
}

// Where the logon screen is, or why it is no file to keep or put back.
std::optional<SeasonStep> Place(Sys& sys, const BoardConfig& config, const std::string& board,
                                LogonPlace* place) {
  const std::string& logon = config.logon;
  if (logon.empty()) return Failed("YULCFG.DAT names no logon screen");
  WalkedName found;
  if (auto fault = WalkName(sys, logon, HostOp::kOpenRead, &found)) {
    if (fault->err == ENOENT || fault->err == ENOTDIR) {
      return Failed("the logon screen " + logon + " does not exist");
    }
    return Failed("cannot find " + logon + ": " + HostFaultText(*fault));
  }
  if (!found.exists) return Failed("the logon screen " + logon + " does not exist");
  if (!S_ISREG(found.st.st_mode))
    return Failed("the logon screen " + logon + " is not a regular file");
  // The name comes from the file the walk ended at, not from the configured name: if that file is
  // LOGON, the copy is LOGON.everyday in the same folder.
  place->keptBase = found.name + ".everyday";
  place->kept = found.shown + place->keptBase;
  // A relative name gets the board's folder in front: board "/b" and kept "s/LOGON.everyday" show
  // as "/b/s/LOGON.everyday". front() is valid because the name ends in ".everyday" and so is not
  // empty.
  place->keptShown = place->kept.front() == '/' ? place->kept : board + "/" + place->kept;
  return std::nullopt;
}

std::string CopyFailure(const CopyFault& fault, const std::string& from, const std::string& to) {
  return "cannot " + std::string(fault.ofSource ? "read " + from : "write " + to) + ": " +
         HostFaultText(fault.fault);
}

}  // namespace

SeasonStep SaveEveryday(Sys& sys, const BoardConfig& config, const std::string& board) {
  LogonPlace place;
  if (auto refused = Place(sys, config, board, &place)) return *refused;
  const std::string& logon = config.logon;
  // This must come before the copy: saving a greeting would replace the only kept everyday screen.
  if (auto greeting = GreetingHeldBy(sys, config.folder, logon)) {
    return Failed(logon + " holds " + *greeting + ", not the everyday screen; " + place.keptBase +
                  " stays as it is");
  }
  // Equal files need no write, so a repeated save succeeds and leaves the copy untouched.
  if (SameFiles(sys, logon, place.kept))
    return Done(place.keptBase + " already holds the everyday screen");
  if (auto fault = CopyFileBytes(sys, logon, place.kept, OutputFile::Durability::kSynced)) {
    return Failed(CopyFailure(*fault, logon, place.keptShown));
  }
  return Done("kept a copy of " + logon + " in " + place.keptShown);
}

SeasonStep RestoreEveryday(Sys& sys, const BoardConfig& config, const std::string& board) {
  LogonPlace place;
  if (auto refused = Place(sys, config, board, &place)) return *refused;
  const std::string& logon = config.logon;
  std::optional<HostFault> fault;
  const Found kept = Look(sys, place.kept, &fault);
  if (kept == Found::kMissing)
    return Failed("no kept copy " + place.keptShown + ": nothing to put back");
  if (kept == Found::kOther) {
    return Failed("the kept copy " + place.keptShown + " cannot be read: " + HostFaultText(*fault));
  }
  // Compared before the greeting check, so that a second restore counts as done and is not taken
  // for a change by hand.
  if (SameFiles(sys, logon, place.kept)) return Done(logon + " already is the everyday screen");
  // Asked before the copy, because the last message names the greeting that the copy then
  // overwrites.
  const auto greeting = GreetingHeldBy(sys, config.folder, logon);
  if (!greeting) {
    return Failed(
        logon +
        " is neither a greeting nor the kept copy, so it was changed by hand; left as it is");
  }
  if (auto copyFault = CopyFileBytes(sys, place.kept, logon, OutputFile::Durability::kSynced)) {
    return Failed(CopyFailure(*copyFault, place.keptShown, logon));
  }
  return Done("put the everyday screen back over " + logon + " (it held " + *greeting + ")");
}

SeasonStep KeepBeforeFirstCopy(Sys& sys, const BoardConfig& config, const std::string& board,
                               std::string* kept) {
  kept->clear();
  LogonPlace place;
  if (Place(sys, config, board, &place)) return Done("");  // nothing there to keep
  std::optional<HostFault> fault;
  // Only a missing copy leads to a save. One that exists, or cannot be looked up, is left alone
  // without a failure.
  if (Look(sys, place.kept, &fault) != Found::kMissing) return Done("");
  if (GreetingHeldBy(sys, config.folder, config.logon)) return Done("");
  SeasonStep step = SaveEveryday(sys, config, board);
  // Filled only after a successful save, so a failed one leaves `kept` empty and the reason in the
  // step.
  if (!step.failed) *kept = place.keptShown;
  return step;
}

}  // namespace yg
