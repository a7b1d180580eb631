// seccomp_run ALLOWED [RULE...] -- COMMAND [ARG...]: runs COMMAND under the
// system-call filter that systemd builds for a unit, as far as the units of the
// examples ask for one, so that the shell tests can run a unit's command in it
// without a systemd:
//
//   ALLOWED   a file of system-call names, one a line: SystemCallFilter= as
//             the set it comes to; every other call fails with EPERM
//             (SystemCallErrorNumber=EPERM), and a call of another
//             architecture kills (SystemCallArchitectures=native)
//   mdwe      MemoryDenyWriteExecute=yes
//   personality  LockPersonality=yes
//   namespaces   RestrictNamespaces=yes
//   realtime     RestrictRealtime=yes
//   suid-sgid    RestrictSUIDSGID=yes
//   no-sockets   RestrictAddressFamilies=none
//
// The rules are those of systemd's own (src/shared/seccomp-util.c), with the
// same errors, each in a filter of its own as systemd loads them. The caller
// sets no_new_privs first (setpriv --no-new-privs).
#include <errno.h>
#include <fcntl.h>
#include <linux/sched.h>
#include <sched.h>
#include <seccomp.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace {

constexpr unsigned long kNamespaceFlags = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS |
                                          CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID |
                                          CLONE_NEWNET | CLONE_NEWTIME;

int Fail(const char* what, int error) {
  fprintf(stderr, "seccomp_run: %s: %s\n", what, strerror(error < 0 ? -error : error));
  return 125;
}

// The call by name, or -1 where this architecture has none of that name.
int Call(const char* name) {
  const int number = seccomp_syscall_resolve_name(name);
  return number == __NR_SCMP_ERROR ? -1 : number;
}

// Adds a rule that makes `name` fail with `error` when the comparisons hold;
// a call this architecture lacks is passed over, as systemd does.
template <typename... Compare>
int Deny(scmp_filter_ctx filter, const char* name, int error, Compare... compare) {
  const int number = Call(name);
  if (number < 0) return 0;
  const scmp_arg_cmp comparisons[] = {compare..., scmp_arg_cmp{}};
  return seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(error), number, sizeof...(compare),
                                comparisons);
}

// Loads the filter of one rule: a filter of its own that lets every call pass
// but those it names, as systemd loads one per setting (the kernel applies the
// strictest answer of all the filters).
int LoadRule(std::string_view rule) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return -ENOMEM;
  int r = 0;
  auto deny = [&](auto... arguments) {
    if (r == 0) r = Deny(filter, arguments...);
  };
  if (rule == "mdwe") {
    const scmp_datum_t writeExec = PROT_WRITE | PROT_EXEC;
    deny("mmap", EPERM, SCMP_A2(SCMP_CMP_MASKED_EQ, writeExec, writeExec));
    deny("mmap2", EPERM, SCMP_A2(SCMP_CMP_MASKED_EQ, writeExec, writeExec));
    deny("mprotect", EPERM, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC));
    deny("pkey_mprotect", EPERM, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC));
    deny("shmat", EPERM, SCMP_A2(SCMP_CMP_MASKED_EQ, SHM_EXEC, SHM_EXEC));
  } else if (rule == "personality") {
    // Only the personality the process has.
    deny("personality", EPERM, SCMP_A0(SCMP_CMP_NE, PER_LINUX));
  } else if (rule == "namespaces") {
    for (unsigned long flag = 1; flag != 0; flag <<= 1) {
      if ((kNamespaceFlags & flag) == 0) continue;
      deny("unshare", EPERM, SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag));
      // clone's flags are its first argument on x86 and most others
      deny("clone", EPERM, SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag));
    }
    deny("setns", EPERM);
    // clone3's flags lie in memory where no filter can see them: systemd has it
    // fail with ENOSYS, and the C library then falls back to clone.
    deny("clone3", ENOSYS);
  } else if (rule == "realtime") {
    for (scmp_datum_t policy : {SCHED_FIFO, SCHED_RR, SCHED_DEADLINE}) {
      deny("sched_setscheduler", EPERM, SCMP_A1(SCMP_CMP_EQ, policy));
    }
  } else if (rule == "suid-sgid") {
    for (scmp_datum_t bit : {S_ISUID, S_ISGID}) {
      deny("chmod", EPERM, SCMP_A1(SCMP_CMP_MASKED_EQ, bit, bit));
      deny("fchmod", EPERM, SCMP_A1(SCMP_CMP_MASKED_EQ, bit, bit));
      deny("fchmodat", EPERM, SCMP_A2(SCMP_CMP_MASKED_EQ, bit, bit));
      deny("creat", EPERM, SCMP_A1(SCMP_CMP_MASKED_EQ, bit, bit));
      deny("open", EPERM, SCMP_A1(SCMP_CMP_MASKED_EQ, O_CREAT, O_CREAT),
           SCMP_A2(SCMP_CMP_MASKED_EQ, bit, bit));
      deny("openat", EPERM, SCMP_A2(SCMP_CMP_MASKED_EQ, O_CREAT, O_CREAT),
           SCMP_A3(SCMP_CMP_MASKED_EQ, bit, bit));
    }
  } else if (rule == "no-sockets") {
    deny("socket", EAFNOSUPPORT);
  } else {
    r = -EINVAL;
  }
  if (r == 0) r = seccomp_load(filter);
  seccomp_release(filter);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int command = 2;
  while (command < argc && strcmp(argv[command], "--") != 0) ++command;
  if (argc < 2 || command + 1 >= argc) {
    fprintf(stderr, "usage: seccomp_run ALLOWED [RULE...] -- COMMAND [ARG...]\n");
    return 125;
  }
  // The rules first: the allow list may leave out the calls that load them.
  for (int i = 2; i < command; ++i) {
    if (int r = LoadRule(argv[i]); r != 0) return Fail(argv[i], r);
  }
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (filter == nullptr) return Fail("seccomp_init", ENOMEM);
  std::set<int> allowed;
  std::ifstream names(argv[1]);
  if (!names) return Fail(argv[1], errno);
  for (std::string name; std::getline(names, name);) {
    const int number = name.empty() ? -1 : Call(name.c_str());
    if (number < 0 || !allowed.insert(number).second) continue;
    if (int r = seccomp_rule_add(filter, SCMP_ACT_ALLOW, number, 0); r != 0) {
      return Fail(name.c_str(), r);
    }
  }
  if (int r = seccomp_load(filter); r != 0) return Fail("seccomp_load", r);
  seccomp_release(filter);
  execvp(argv[command + 1], argv + command + 1);
  return Fail(argv[command + 1], errno);
}
