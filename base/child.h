// Starting another program and ending it, one way for both programs. The child starts as a fresh
// program would (every signal at its default, none blocked, nothing of ours open past its standard
// descriptors), in a process group of its own or as the leader of a new session on a terminal; no
// shell is involved unless the caller runs one. `Child` owns it: when it goes, the child is given
// a moment to leave, then the caller's signals in turn go to it and everything it started, and it
// is reaped only once its group has been killed, so that its number is never signalled after the
// system has given it to another process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// What the child's standard input, output and error are: descriptors of ours (-1: /dev/null),
// or a terminal it opens by name as all three and takes as its controlling terminal.
struct ChildIo {
  int in = -1, out = -1, err = -1;
  std::string terminal;
};

// A signal to the child's group (0 for none), and how long it then has to end.
struct EndStep {
  int signal;
  std::chrono::milliseconds grace;
};

class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  // How the child ended ("exit status 3", "signal 9"), if it has within `grace`. It is not
  // reaped by this.
  std::optional<std::string> HowItEnded(std::chrono::milliseconds grace);
  // Ends the child and what it started: each step's signal to the group, then its wait for the
  // child; then the group is killed whatever is left of it, and the child reaped.
  void End(std::initializer_list<EndStep> steps);

 private:
  // Waits up to `grace` for the child to end, leaving it to be reaped.
  bool Ended(std::chrono::milliseconds grace);

  pid_t pid_ = 0;
  std::optional<int> status_;  // how it ended, once seen (as waitid's si_code, si_status)
  int code_ = 0;
};

// Starts argv[0] (looked up on PATH) with argv as its arguments: the child, or the system's words
// for why it could not start.
struct Spawned {
  std::optional<Child> child;
  std::string error;
};
Spawned Spawn(const std::vector<std::string>& argv, const ChildIo& io);

// COMMAND as words split on blanks (spaces and tabs), the way a command line option names a
// program and its arguments without a shell: no quoting, no expansion.
std::vector<std::string> SplitCommand(std::string_view command);

}  // namespace base
