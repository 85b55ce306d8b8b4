// The task run beside the caller: it runs on a thread of its own, what it
// throws reaches the caller at the join, one taken back before its thread
// began never runs, and where the process may use one processor only no
// thread is started and the caller does the work.
#include "model/side_task.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace strandor::model {
namespace {

TEST(SideTask, RunsOnItsOwnThreadAndIsDoneAtTheJoin) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  SideTask side;
  std::thread::id ran_on;
  int result = 0;
  ASSERT_TRUE(side.start([&] {
    ran_on = std::this_thread::get_id();
    for (int i = 1; i <= 1000; ++i) result += i;
  }));
  side.join();
  EXPECT_EQ(result, 500500);
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_NO_THROW(side.join());  // a second join waits for nothing
}

TEST(SideTask, WhatTheTaskThrowsIsThrownAtTheJoin) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  SideTask side;
  ASSERT_TRUE(side.start([] { throw std::runtime_error("no memory left"); }));
  try {
    side.join();
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no memory left");
  }
  EXPECT_NO_THROW(side.join());
  // Left without a join, a task under way is waited for and its fault dropped.
  std::atomic<bool> begun{false}, done{false};
  {
    SideTask unjoined;
    ASSERT_TRUE(unjoined.start([&] {
      begun = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      done = true;
      throw std::runtime_error("dropped");
    }));
    while (!begun) std::this_thread::yield();
  }
  EXPECT_TRUE(done);
}

// Taken back, a task its thread has not begun is never run; not taken back,
// it has run by the join. Either way it runs at most once.
TEST(SideTask, ATaskTakenBackIsNeverRun) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  int taken_back = 0;
  for (int i = 0; i < 200; ++i) {
    std::atomic<int> runs{0};
    SideTask side;
    ASSERT_TRUE(side.start([&] { ++runs; }));
    if (i % 2 == 1) std::this_thread::yield();
    const bool back = side.take_back();
    EXPECT_FALSE(side.take_back());  // once only
    side.join();
    EXPECT_EQ(runs, back ? 0 : 1);
    taken_back += back;
  }
  std::printf("taken back before the thread began: %d of 200\n", taken_back);
}

TEST(SideTask, OneProcessorStartsNoThread) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  SideTask side;
  bool ran = false;
  const bool started = side.start([&] { ran = true; });
  sched_setaffinity(0, sizeof saved, &saved);
  EXPECT_FALSE(started);
  side.join();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace strandor::model
