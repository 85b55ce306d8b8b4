// A task run on a second thread while the caller goes on with its own work.
#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace strandor::model {

// The thread starts on a processor other than the caller's and is then free
// to move: left to the system, a new thread often shares the caller's
// processor for milliseconds first (seen on virtual machines), which costs a
// job of a few milliseconds all it could gain.
class SideTask {
 public:
  SideTask();
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;
  ~SideTask();  // a task not begun is not begun; one under way is waited for

  // Starts `task` on its thread. False, and nothing started, where the
  // process may run on one processor only or no thread is to be had (and in
  // the fuzzing build): the caller then does the work itself.
  bool start(std::function<void()> task);
  // Takes the task back if its thread has not begun it (the thread then
  // ends without running it): true if so, and the caller does the work its
  // own way. A thread that a busy machine has not yet run costs no more
  // than the work done in turn.
  bool take_back();
  // Waits for the thread; rethrows what the task threw.
  void join();

 private:
  struct State;
  static void* run(void* state);
  std::unique_ptr<State> state_;
};

}  // namespace strandor::model
