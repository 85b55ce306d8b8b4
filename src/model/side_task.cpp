#include "model/side_task.hpp"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <utility>

namespace strandor::model {

// A fuzzer measures what an input reaches; a second thread's coverage is not
// the input's own (and the counters both threads bump slow them both), so
// the fuzzing build does all its work in turn.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

struct SideTask::State {
  std::function<void()> task;
  std::atomic<bool> taken{false};  // by the thread or back by the caller
  std::exception_ptr failed;
  pthread_t thread{};
  bool running = false;
#ifdef __linux__
  cpu_set_t allowed{};
  bool pinned = false;
#endif
};

void* SideTask::run(void* p) {
  auto* s = static_cast<SideTask::State*>(p);
  if (s->taken.exchange(true)) return nullptr;  // taken back
#ifdef __linux__
  // Started where it was placed; from here on anywhere the process may run.
  if (s->pinned) pthread_setaffinity_np(pthread_self(), sizeof s->allowed, &s->allowed);
#endif
  try {
    s->task();
  } catch (...) {
    s->failed = std::current_exception();
  }
  return nullptr;
}

SideTask::SideTask() = default;

// Left without a join (the caller is unwinding): a task not yet begun is
// not begun, one under way is waited for, and what it threw is dropped.
SideTask::~SideTask() {
  if (!state_ || !state_->running) return;
  state_->taken = true;
  pthread_join(state_->thread, nullptr);
}

bool SideTask::start(std::function<void()> task) {
  if (!kThreads || (state_ && state_->running)) return false;
  auto s = std::make_unique<State>();
  s->task = std::move(task);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
#ifdef __linux__
  if (sched_getaffinity(0, sizeof s->allowed, &s->allowed) == 0) {
    if (CPU_COUNT(&s->allowed) < 2) {
      pthread_attr_destroy(&attributes);
      return false;
    }
    // The next processor after the caller's that the process may use.
    const int here = sched_getcpu();
    for (int k = 1; k <= CPU_SETSIZE; ++k) {
      const int cpu = ((here < 0 ? 0 : here) + k) % CPU_SETSIZE;
      if (cpu == here || !CPU_ISSET(cpu, &s->allowed)) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      s->pinned = pthread_attr_setaffinity_np(&attributes, sizeof one, &one) == 0;
      break;
    }
  }
#endif
  const bool started = pthread_create(&s->thread, &attributes, run, s.get()) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  s->running = true;
  state_ = std::move(s);
  return true;
}

bool SideTask::take_back() { return state_ && state_->running && !state_->taken.exchange(true); }

void SideTask::join() {
  if (!state_ || !state_->running) return;
  pthread_join(state_->thread, nullptr);
  state_->running = false;
  if (std::exception_ptr failed = std::exchange(state_->failed, nullptr)) std::rethrow_exception(failed);
}

}  // namespace strandor::model
